/*
 * Opens a path, keeps the descriptor only if fstat calls it a regular file, and serves reads at
 * given offsets until the destructor closes it.
 */
#include "platform/posix/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/file_calls.h"

namespace platform {

std::unique_ptr<RegularFile> RegularFile::Open(const std::string& path) {
    FileCalls& calls = ActiveFileCalls();
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat status {};
    // Asked of the open descriptor, not the path, so a file swapped in between cannot pass the
    // check.
    if (calls.Fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        calls.Close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFile>(new RegularFile(fd, static_cast<std::uint64_t>(status.st_size)));
}

RegularFile::~RegularFile() { ActiveFileCalls().Close(fd_); }

ssize_t RegularFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    FileCalls& calls = ActiveFileCalls();
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            calls.Pread(fd_, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // End of file: with 10 bytes in it, 4 asked for at offset 8 give 2, then 0, and 2 is
        // returned.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace platform
