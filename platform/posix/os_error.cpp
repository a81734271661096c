#include "platform/os_error.h"

#include <cerrno>

namespace platform {

namespace {

struct Mapping {
    int Errno;
    int WindowsCode;
};

// The whole mapping. ENOENT and ENOTDIR only reach a caller when a directory
// on the way is missing or is not one, which Windows calls a path not found.
// EISDIR is a directory at the file's place, which Windows refuses as access.
// EIO is 5 and would read as access denied if passed on, so it takes the
// Windows code for a device error. EFBIG is the file-size limit (ulimit -f),
// a quota on one file.
constexpr Mapping kMappings[] = {
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {EIO, ERROR_IO_DEVICE},
};

}  // namespace

int WindowsErrorFromErrno(int errnoValue) {
    for (const Mapping& mapping : kMappings) {
        if (mapping.Errno == errnoValue) return mapping.WindowsCode;
    }
    return errnoValue;
}

}  // namespace platform
