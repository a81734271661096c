/*
 * Holds the real system calls in a constant table and hands out a changeable copy of it.
 */
#include "platform/posix/file_calls.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// open() and openat() are variadic, so it needs a fixed-shape wrapper.
int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int SystemOpenat(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

// Matched to FileCalls by position: Fsync and Close share a type, so swapping them would still
// compile.
constexpr FileCalls kSystemCalls = {
    SystemOpen, SystemOpenat, ::pread,     ::write,    ::fsync,    ::close, ::fstat,
    ::fchmod,   ::fchown,     ::ftruncate, ::renameat, ::unlinkat, ::mkdir, ::readlink,
    ::flistxattr, ::fgetxattr, ::fsetxattr, ::fremovexattr,
};

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

FileCalls& ActiveFileCalls() {
    // Copied at the first call; replacing entries leaves kSystemCalls intact.
    static FileCalls active = kSystemCalls;
    return active;
}

}  // namespace platform
