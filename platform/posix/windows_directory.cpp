/*
 * Reports the user's configuration directory through a Windows-style call, and joins paths with
 * the separator used here.
 */
#include "platform/windows_directory.h"

#include <cstring>
#include <optional>

#include "platform/posix/user_directories.h"

namespace platform {

namespace {

constexpr char kSeparator = '/';

}  // namespace

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) {
    // A null buffer thus only asks for the size needed.
    if (buffer == nullptr) size = 0;
    if (size > 0) buffer[0] = '\0';
    const std::optional<std::string> directory = UserConfigDirectory();
    // A length that does not fit the return type cannot be reported either.
    if (!directory || directory->size() >= 0xFFFFFFFFu) return 0;
    const auto length = static_cast<unsigned>(directory->size());
    // "/home/me/.config" has 16 characters: a size of 16 returns 17 and copies nothing, a size of
    // 17 returns 16.
    if (length >= size) return length + 1;
    std::memcpy(buffer, directory->data(), length);
    buffer[length] = '\0';
    return length;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // An empty directory adds no slash, which would make the name absolute.
    if (!path.empty() && path.back() != kSeparator) path += kSeparator;
    path += name;
    return path;
}

}  // namespace platform
