#include "platform/posix/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <string>

namespace platform {

namespace {

std::string LastDlError() {
    const char* why = dlerror();
    return why != nullptr ? why : "unknown error";
}

// How many DynamicLibrary hold each library, by the path the loader mapped.
// Never destroyed: libraries held by static objects go after it would.
std::map<std::string, int, std::less<>>& Holders() {
    static auto* holders = new std::map<std::string, int, std::less<>>;
    return *holders;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const char* soname)
    : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    // dlerror() names the library itself.
    if (handle_ == nullptr) throw LibraryError(LastDlError());
    path_ = Path();
    ++Holders()[path_];
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
    --Holders()[path_];
}

bool LetGo(const char* path) {
    const auto found = Holders().find(std::string_view(path));
    return found != Holders().end() && found->second == 0;
}

void* DynamicLibrary::Symbol(const char* name) const {
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw LibraryError(std::string(soname_) + " has no " + name + ": " + LastDlError());
    return symbol;
}

std::string DynamicLibrary::Path() const {
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    return map->l_name;
}

}  // namespace platform
