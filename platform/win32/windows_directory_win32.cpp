/*
 * Passes the directory query straight to the Win32 call and joins paths, accepting either slash as
 * a separator already in place.
 */
#include "platform/windows_directory.h"

#include <windows.h>

namespace platform {

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) { return ::GetWindowsDirectoryA(buffer, size); }

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

}  // namespace platform
