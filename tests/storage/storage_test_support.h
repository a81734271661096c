// Helpers of the storage tests: a scratch directory, whole-file reads and
// writes, and running a piece of a test in a child process (as the
// unprivileged user, or in a mount namespace of its own).
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storage_tests {

namespace fs = std::filesystem;

// Ids of 'nobody', the user the permission tests drop to when run as root.
constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

// What a child reports when it cannot do what the test needs.
constexpr char kSkipPrefix[] = "SKIP: ";

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vespra-storage-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
        path_ = pattern;
        // Traversable, so an unprivileged child can reach what lies inside.
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    ~ScratchDir() {
        // Tests leave read-only things behind; make them removable first.
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing)";
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in `directory`, or nothing if it does not exist.
inline std::set<std::string> Entries(const fs::path& directory) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) names.insert(entry.path().filename().string());
    return names;
}

// Runs `body` in a forked child and returns what it returned; an exception
// in the child comes back as "exception: <what>". The child only reports,
// so the parent's assertions see everything.
inline std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        const char* data = report.data();
        std::size_t left = report.size();
        while (left > 0) {
            const ssize_t written = ::write(fds[1], data, left);
            if (written <= 0) break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) report += " (child did not exit normally)";
    return report;
}

// Runs `body` in a child as a user without root's powers over files: as
// 'nobody' when the test runs as root, as the test's own user otherwise.
inline std::string RunUnprivileged(const std::function<std::string()>& body) {
    return RunInChild([&]() -> std::string {
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobodyGid, kNobodyGid, kNobodyGid) != 0 ||
                ::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0) {
                return std::string(kSkipPrefix) + "cannot drop to uid 65534: " + std::strerror(errno);
            }
        }
        if (::geteuid() == 0) return std::string(kSkipPrefix) + "still root after dropping privileges";
        return body();
    });
}

// Makes `path` belong to the user RunUnprivileged runs as.
inline void GiveToUnprivileged(const fs::path& path) {
    if (::geteuid() != 0) return;
    if (::lchown(path.c_str(), kNobodyUid, kNobodyGid) != 0) {
        throw std::runtime_error("cannot chown " + path.string() + ": " + std::strerror(errno));
    }
}

}  // namespace storage_tests

// Turns a child's skip report into a skipped test.
#define STORAGE_SKIP_IF_CHILD_SKIPPED(report)                                                     \
    do {                                                                                          \
        if ((report).rfind(::storage_tests::kSkipPrefix, 0) == 0) GTEST_SKIP() << (report);       \
    } while (false)
