#include "platform/posix/user_directories.h"

#include <cstdlib>

#include "platform/windows_directory.h"

namespace platform {

namespace {

std::optional<std::string> AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    std::string path = value;
    // "/home/me/" and "/home/me" name the same place; keep the root itself.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> UserDirectory(const char* variable, const char* underHome) {
    if (auto xdg = AbsoluteVariable(variable)) return xdg;
    if (auto home = AbsoluteVariable("HOME")) return JoinPath(*home, underHome);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache"); }

}  // namespace platform
