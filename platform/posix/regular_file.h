// A file opened for reading only when it is a regular one. Whatever else a
// path may name (a FIFO, a device, a directory, a socket) is let go at once:
// opening it never blocks and never makes a terminal ours, and nothing is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

namespace platform {

class RegularFile {
public:
    // Nothing when `path` cannot be opened or is not a regular file (after
    // following links).
    static std::unique_ptr<RegularFile> Open(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The size when it was opened.
    std::uint64_t Size() const { return size_; }
    // Up to `count` bytes from `offset` into `buffer`: fewer only at the end of
    // the file; -1 when reading fails.
    ssize_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

}  // namespace platform
