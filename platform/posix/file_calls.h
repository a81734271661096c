// The system calls behind the platform's file operations, as a table a test
// can swap to make any one of them fail.
#pragma once

#include <cstddef>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Each entry has the shape and the errno behaviour of the POSIX call it names.
struct FileCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Openat)(int directory, const char* path, int flags, mode_t mode);
    ssize_t (*Pread)(int fd, void* buffer, std::size_t count, off_t offset);
    ssize_t (*Write)(int fd, const void* buffer, std::size_t count);
    int (*Fsync)(int fd);
    int (*Close)(int fd);
    int (*Fstat)(int fd, struct stat* status);
    int (*Fchmod)(int fd, mode_t mode);
    int (*Fchown)(int fd, uid_t owner, gid_t group);
    int (*Ftruncate)(int fd, off_t length);
    int (*Renameat)(int fromDirectory, const char* from, int toDirectory, const char* to);
    int (*Unlinkat)(int directory, const char* path, int flags);
    int (*Mkdir)(const char* path, mode_t mode);
    ssize_t (*Readlink)(const char* path, char* buffer, std::size_t size);
    ssize_t (*Flistxattr)(int fd, char* names, std::size_t size);
    ssize_t (*Fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    int (*Fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    int (*Fremovexattr)(int fd, const char* name);
};

// The real calls.
const FileCalls& SystemFileCalls();

// The table every file operation goes through; the real calls unless a test
// has replaced entries.
FileCalls& ActiveFileCalls();

}  // namespace platform
