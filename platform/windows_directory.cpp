/*
 * Answers the directory query from environment variables. ConfigDirectory builds a path from the
 * first one that is absolute. GetWindowsDirectoryA copies it into the caller's buffer or reports
 * the room it needs.
 */
#include "platform/windows_directory.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

namespace {

constexpr char kSeparator = '/';

std::optional<std::string> AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, as its first character is the zero.
    if (value == nullptr || value[0] != kSeparator) return std::nullopt;
    std::string path = value;
    // "/home/me/" and "/home/me" name the same place; keep the root itself.
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    return path;
}

std::optional<std::string> ConfigDirectory() {
    if (auto xdg = AbsoluteVariable("XDG_CONFIG_HOME")) return xdg;
    if (auto home = AbsoluteVariable("HOME")) return JoinPath(*home, ".config");
    return std::nullopt;
}

}  // namespace

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) {
    if (buffer == nullptr) size = 0;
    if (size > 0) buffer[0] = '\0';
    const std::optional<std::string> directory = ConfigDirectory();
    // A length that does not fit the return type cannot be reported either.
    if (!directory || directory->size() >= 0xFFFFFFFFu) return 0;
    const auto length = static_cast<unsigned>(directory->size());
    // A 10-character path needs size 11: with size 10 this returns 11 and the buffer stays empty.
    // Size 0 always ends here, so a null buffer is never written.
    if (length >= size) return length + 1;
    std::memcpy(buffer, directory->data(), length);
    buffer[length] = '\0';
    return length;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != kSeparator) path += kSeparator;
    path += name;
    return path;
}

}  // namespace platform
