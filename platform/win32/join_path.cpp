// Paths on Windows take either separator; a new one is a backslash.
#include "platform/windows_directory.h"

namespace platform {

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

}  // namespace platform
