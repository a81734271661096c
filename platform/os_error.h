// The operating system's error numbers in the Windows codes the program
// reports them by.
#pragma once

namespace platform {

// Windows error codes the file operations can end in.
constexpr int ERROR_PATH_NOT_FOUND = 3;   // shown as "Invalid filename"
constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_DISK_FULL = 112;
constexpr int ERROR_IO_DEVICE = 1117;

// The Windows code for `errnoValue`; a number without a Windows counterpart
// is passed on unchanged.
int WindowsErrorFromErrno(int errnoValue);

}  // namespace platform
