#include "platform/posix/user_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/windows_directory.h"

namespace platform {

namespace {

std::optional<std::string> AbsolutePath(const char* value) {
    if (value == nullptr || value[0] != '/') return std::nullopt;
    std::string path = value;
    // "/home/me/" and "/home/me" name the same place; keep the root itself.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The home directory the password database gives the user.
std::optional<std::string> PasswordHome() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int result;
    while ((result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (result != 0 || found == nullptr) return std::nullopt;
    return AbsolutePath(found->pw_dir);
}

// $HOME, or where it is unset (a system service, some launchers), the
// password database's home, as other desktop programs take it.
std::optional<std::string> HomeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? AbsolutePath(home) : PasswordHome();
}

std::optional<std::string> UserDirectory(const char* variable, const char* underHome) {
    if (auto xdg = AbsolutePath(std::getenv(variable))) return xdg;
    if (auto home = HomeDirectory()) return JoinPath(*home, underHome);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UserConfigDirectory() { return UserDirectory("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> UserCacheDirectory() { return UserDirectory("XDG_CACHE_HOME", ".cache"); }

}  // namespace platform
