#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/os_error.h"
#include "platform/windows_directory.h"

namespace platform {

namespace {

// The kernel gives up on link chains after 40 links; so do we.
constexpr int kMaxLinks = 40;
constexpr int kTemporaryNameAttempts = 100;

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string DirectoryOf(const std::string& path) {
    const std::string stripped = StripTrailingSlashes(path);
    const std::size_t slash = stripped.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return stripped.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a write through `path` would land on: links followed until
// something that is not a link, or nothing yet.
int ResolveLinks(const std::string& path, std::string& target) {
    FileCalls& calls = ActiveFileCalls();
    std::string current = path;
    for (int link = 0; link <= kMaxLinks; ++link) {
        char buffer[PATH_MAX];
        const ssize_t length = calls.Readlink(current.c_str(), buffer, sizeof buffer);
        if (length < 0) {
            // Not a link, or nothing there yet: this is where the file goes.
            if (errno == EINVAL || errno == ENOENT) {
                target = current;
                return 0;
            }
            return errno;
        }
        if (length == 0) return ENOENT;
        if (static_cast<std::size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
        const std::string destination(buffer, static_cast<std::size_t>(length));
        current = destination.front() == '/' ? destination : JoinPath(DirectoryOf(current), destination);
    }
    return ELOOP;
}

// Opening the old file for writing answers whether we may replace it exactly
// as writing it in place would (permissions, ACLs, read-only mounts, a
// directory at its place), and gives its mode for the new file.
int ProbeExisting(const std::string& target, std::optional<mode_t>& mode) {
    FileCalls& calls = ActiveFileCalls();
    // Non-blocking so that a FIFO without a reader cannot hang the store.
    const int fd = calls.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    struct stat status {};
    int error = 0;
    if (calls.Fstat(fd, &status) != 0) error = errno;
    if (calls.Close(fd) != 0 && error == 0) error = errno;
    if (error == 0) mode = status.st_mode & 07777;
    return error;
}

int CreateTemporary(const std::string& target, std::string& temporary, int& fd) {
    FileCalls& calls = ActiveFileCalls();
    static std::uint64_t serial = 0;
    const std::string prefix = JoinPath(DirectoryOf(target), "." + NameOf(target) + ".");
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = prefix + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
        // 0666 lets the umask decide, as for any new file of the user's.
        fd = calls.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int WriteAll(int fd, std::string_view bytes) {
    FileCalls& calls = ActiveFileCalls();
    while (!bytes.empty()) {
        const ssize_t written = calls.Write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing would loop for ever; the disk is full.
        if (written == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Everything after the temporary file exists; returns an errno.
int FillAndRename(int& fd, const std::string& temporary, const std::string& target, std::optional<mode_t> mode,
                  std::string_view bytes) {
    FileCalls& calls = ActiveFileCalls();
    if (mode && calls.Fchmod(fd, *mode) != 0) return errno;
    if (const int error = WriteAll(fd, bytes)) return error;
    if (calls.Fsync(fd) != 0) return errno;
    // Linux releases the descriptor even when close reports an error.
    const int closed = calls.Close(fd);
    fd = -1;
    if (closed != 0) return errno;
    if (calls.Rename(temporary.c_str(), target.c_str()) != 0) return errno;
    return 0;
}

}  // namespace

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes) {
    FileCalls& calls = ActiveFileCalls();
    const int fd = calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    std::size_t count = 0;
    bool failed = false;
    while (count < maxBytes) {
        const ssize_t got = calls.Read(fd, bytes.data() + count, maxBytes - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    calls.Close(fd);
    if (failed) return std::nullopt;
    bytes.resize(count);
    return bytes;
}

int EnsureDirectory(const std::string& directory) {
    FileCalls& calls = ActiveFileCalls();
    const std::string path = StripTrailingSlashes(directory);
    if (calls.Mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return WindowsErrorFromErrno(errno);
    const std::string parent = DirectoryOf(path);
    if (parent == path) return WindowsErrorFromErrno(ENOENT);
    if (const int error = EnsureDirectory(parent)) return error;
    if (calls.Mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return WindowsErrorFromErrno(errno);
}

int ReplaceFileContents(const std::string& path, std::string_view bytes) {
    FileCalls& calls = ActiveFileCalls();
    std::string target;
    if (const int error = ResolveLinks(path, target)) return WindowsErrorFromErrno(error);
    std::optional<mode_t> mode;
    if (const int error = ProbeExisting(target, mode)) return WindowsErrorFromErrno(error);
    std::string temporary;
    int fd = -1;
    if (const int error = CreateTemporary(target, temporary, fd)) return WindowsErrorFromErrno(error);
    const int error = FillAndRename(fd, temporary, target, mode, bytes);
    if (error == 0) return 0;
    if (fd >= 0) calls.Close(fd);
    calls.Unlink(temporary.c_str());
    return WindowsErrorFromErrno(error);
}

}  // namespace platform
