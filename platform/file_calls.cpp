#include "platform/file_calls.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// open() is variadic, so it needs a fixed-shape wrapper.
int SystemOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

constexpr FileCalls kSystemCalls = {
    SystemOpen, ::pread, ::write, ::fsync, ::close, ::fstat,
    ::fchmod, ::fchown, ::ftruncate, ::rename, ::unlink, ::mkdir, ::readlink,
};

}  // namespace

const FileCalls& SystemFileCalls() { return kSystemCalls; }

FileCalls& ActiveFileCalls() {
    static FileCalls active = kSystemCalls;
    return active;
}

}  // namespace platform
