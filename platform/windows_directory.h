// The directory the program keeps its start-time file in, under the Windows
// name the program asks for it by, and the one way to put a file name after it.
#pragma once

#include <climits>
#include <string>
#include <string_view>

namespace platform {

// The buffer the program reads the directory into: 255 characters on Windows,
// the system's own limit there; on Linux a configuration directory may be as
// long as the system takes a path (PATH_MAX counts the terminating zero).
#if defined(_WIN32)
inline constexpr unsigned kWindowsDirectorySize = 255;
#else
inline constexpr unsigned kWindowsDirectorySize = PATH_MAX;
#endif

// Copies the directory with its terminating zero into `buffer` and returns its
// length without the zero. When it does not fit in `size` characters, returns
// the size it needs including the zero and leaves an empty string; returns 0
// with an empty string when there is no directory to report. On Linux this is
// $XDG_CONFIG_HOME when set to an absolute path, otherwise $HOME/.config.
unsigned GetWindowsDirectoryA(char* buffer, unsigned size);

// `directory` followed by the system's path separator and `name`.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace platform
