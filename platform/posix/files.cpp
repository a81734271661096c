#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/posix/file_calls.h"
#include "platform/os_error.h"
#include "platform/posix/regular_file.h"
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

// A descriptor that is closed when it goes, for the paths that give up early.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() {
        if (fd_ >= 0) ActiveFileCalls().Close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int& Get() { return fd_; }
    bool Open() const { return fd_ >= 0; }
    // Returns 0 or the errno of close; Linux releases the descriptor either way.
    int Close() {
        const int closed = ActiveFileCalls().Close(fd_);
        fd_ = -1;
        return closed == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

// Opening what is there for writing answers whether we may write it at all
// (permissions, ACLs, read-only mounts, a directory at its place) exactly as
// writing in place would. Non-blocking and creating nothing: a FIFO without a
// reader fails at once, and a device is never replaced by a file.
int OpenExisting(const std::string& target, Descriptor& existing, struct stat& status) {
    FileCalls& calls = ActiveFileCalls();
    existing.Get() = calls.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (!existing.Open()) return errno == ENOENT ? 0 : errno;
    if (calls.Fstat(existing.Get(), &status) != 0) return errno;
    return 0;
}

// A new file named after `name` in `directory`: ".<name>.<pid>-<n>.tmp".
int CreateTemporary(int directory, const std::string& name, std::string& temporary, int& fd) {
    FileCalls& calls = ActiveFileCalls();
    static std::uint64_t serial = 0;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tmp";
        // 0666 lets the umask decide, as for any new file of the user's.
        fd = calls.Openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

// So that the new name, not only the new bytes, survives a power cut. Best
// effort: the rename has happened and cannot be undone, so the store has taken
// effect whatever this says (some file systems cannot sync a directory).
void SyncDirectory(int directory) {
    FileCalls& calls = ActiveFileCalls();
    const int fd = calls.Openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.Fsync(fd);
    calls.Close(fd);
}

// Not an errno: the old file must be written in place instead.
constexpr int kWriteInPlace = -1;

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Copies the extended attributes of `from` onto `to`, the access ACL among
// them: a replacement without them would lose what the user set there, and,
// for the ACL, widen the group's rights to its mask. An ACL `to` inherited
// from its directory goes, since `from` had none. Returns 0, an errno, or
// kWriteInPlace where an attribute cannot be carried over (the in-place
// write keeps them all).
int CopyAttributes(int from, int to) {
    FileCalls& calls = ActiveFileCalls();
    const ssize_t listed = calls.Flistxattr(from, nullptr, 0);
    if (listed < 0) return errno == ENOTSUP ? 0 : errno;
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t got = calls.Flistxattr(from, names.data(), names.size());
    // Grown meanwhile: carrying it over is someone else's race to win.
    if (got < 0) return errno == ERANGE ? kWriteInPlace : errno;
    names.resize(static_cast<std::size_t>(got));
    bool acl = false;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        acl = acl || std::string_view(name) == kAccessAcl;
        const ssize_t size = calls.Fgetxattr(from, name, nullptr, 0);
        if (size < 0) return errno == ENODATA ? 0 : kWriteInPlace;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t read = calls.Fgetxattr(from, name, value.data(), value.size());
        if (read < 0 || calls.Fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0)
            return kWriteInPlace;
    }
    if (!acl && calls.Fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return kWriteInPlace;
    return 0;
}

// The bytes go to a new file beside the target, which takes the old file's
// owner, group, extended attributes (its ACL among them) and mode, reaches
// the disk and is renamed over the target.
// `old` is the target's status, or nothing when there is no file yet; its
// descriptor `existing` is closed once the in-place fallback is ruled out.
int ReplaceByRename(const std::string& target, const struct stat* old, Descriptor& existing, std::string_view bytes) {
    FileCalls& calls = ActiveFileCalls();
    // Names relative to the directory: the temporary's longer name must not
    // make a path too long where the target's own path is not.
    Descriptor directory;
    directory.Get() = calls.Open(DirectoryOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (!directory.Open()) return errno;
    const std::string name = NameOf(target);
    std::string temporary;
    Descriptor fresh;
    if (const int error = CreateTemporary(directory.Get(), name, temporary, fresh.Get())) {
        // A directory we may not write, holding a file we may.
        return old != nullptr && error == EACCES ? kWriteInPlace : error;
    }
    int error = 0;
    if (old != nullptr) {
        // Owner first: a change of owner clears the set-id bits the mode restores.
        if (calls.Fchown(fresh.Get(), old->st_uid, old->st_gid) != 0) error = errno == EPERM ? kWriteInPlace : errno;
        if (error == 0) error = CopyAttributes(existing.Get(), fresh.Get());
        // With an ACL carried over, the mode's group bits are its mask, as they were.
        if (error == 0 && calls.Fchmod(fresh.Get(), old->st_mode & 07777) != 0) error = errno;
        if (error == 0) error = existing.Close();
    }
    if (error == 0) error = WriteAll(fresh.Get(), bytes);
    if (error == 0 && calls.Fsync(fresh.Get()) != 0) error = errno;
    if (error == 0) error = fresh.Close();
    if (error == 0 && calls.Renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0)
        error = errno;
    if (error == 0) {
        SyncDirectory(directory.Get());
        return 0;
    }
    if (fresh.Open()) fresh.Close();
    calls.Unlinkat(directory.Get(), temporary.c_str(), 0);
    return error;
}

// Writes the bytes over what `existing` holds. A regular file is cut to them
// and synced; a device, FIFO or socket just takes them.
int WriteInPlace(Descriptor& existing, bool regular, std::string_view bytes) {
    FileCalls& calls = ActiveFileCalls();
    int error = WriteAll(existing.Get(), bytes);
    if (regular && error == 0 && calls.Ftruncate(existing.Get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
    if (regular && error == 0 && calls.Fsync(existing.Get()) != 0) error = errno;
    const int closed = existing.Close();
    return error != 0 ? error : closed;
}

// Returns 0 or an errno.
int StoreAt(const std::string& target, std::string_view bytes) {
    Descriptor existing;
    struct stat status {};
    if (const int error = OpenExisting(target, existing, status)) return error;
    if (existing.Open() && !S_ISREG(status.st_mode)) return WriteInPlace(existing, false, bytes);
    const int error = ReplaceByRename(target, existing.Open() ? &status : nullptr, existing, bytes);
    if (error != kWriteInPlace) return error;
    // The rename would take another user's file from its owner, or cannot
    // happen in a directory we may not write. Writing in place, as a plain
    // create-or-empty store does, keeps the file where and whose it is. Its
    // risk: it is not all or nothing, so a failure or a power cut halfway can
    // leave the file cut short or half written, which the next start reads as
    // no stored time.
    return WriteInPlace(existing, true, bytes);
}

// A write past the file-size limit (ulimit -f) kills by SIGXFSZ by default;
// ignored, it fails with EFBIG, which the store reports and cleans up after.
void IgnoreFileSizeSignal() {
    static const bool ignored = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    }();
    static_cast<void>(ignored);
}

}  // namespace

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes) {
    const std::unique_ptr<RegularFile> file = RegularFile::Open(path);
    if (!file) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    const ssize_t got = file->ReadAt(0, bytes.data(), maxBytes);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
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
    IgnoreFileSizeSignal();
    std::string target;
    if (const int error = ResolveLinks(path, target)) return WindowsErrorFromErrno(error);
    if (const int error = StoreAt(target, bytes)) return WindowsErrorFromErrno(error);
    return 0;
}

}  // namespace platform
