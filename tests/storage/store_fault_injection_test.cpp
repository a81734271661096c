// Every system call of a store made to fail in turn, with every errno the
// platform maps: the old file must survive byte for byte (or, written in
// place, hold the old or the new bytes), no temporary file may stay behind,
// the message must be the mapped one, and the next store must succeed. A
// refusal the store answers by writing in place, a failure after the rename
// (the directory's sync) and the closing of a directory's descriptor end in a
// stored file.
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/posix/file_calls.h"
#include "storage/start_time_file.h"
#include "tests/storage/storage_test_support.h"

namespace {

using namespace storage_tests;

// Replaces the file calls with ones that log their name and fail the call
// with number `failAt` (counting from 0) with `failErrno`, and every call
// named `always` with `alwaysErrno`. Unlinking is only the clean-up after a
// failure and is passed through.
class FaultInjector {
public:
    FaultInjector() : saved_(platform::ActiveFileCalls()) {
        log_.clear();
        failAt_ = -1;
        platform::FileCalls& calls = platform::ActiveFileCalls();
        calls.Open = [](const char* path, int flags, mode_t mode) {
            if (Fails((flags & O_CREAT) ? "create" : "open")) return -1;
            const int fd = System().Open(path, flags, mode);
            if (fd >= 0 && (flags & O_PATH) != 0) directories_.insert(fd);
            return fd;
        };
        calls.Openat = [](int directory, const char* path, int flags, mode_t mode) {
            return Fails((flags & O_CREAT) ? "create" : "open") ? -1 : System().Openat(directory, path, flags, mode);
        };
        calls.Pread = [](int fd, void* buffer, std::size_t count, off_t offset) {
            return Fails("read") ? ssize_t{-1} : System().Pread(fd, buffer, count, offset);
        };
        calls.Write = [](int fd, const void* buffer, std::size_t count) {
            return Fails("write") ? ssize_t{-1} : System().Write(fd, buffer, count);
        };
        calls.Fsync = [](int fd) { return Fails("fsync") ? -1 : System().Fsync(fd); };
        // Like Linux, a failing close still releases the descriptor.
        // A directory's descriptor only names it; letting it go loses nothing.
        calls.Close = [](int fd) {
            const bool fail = Fails(directories_.erase(fd) != 0 ? "close directory" : "close");
            const int saved = errno;
            const int result = System().Close(fd);
            errno = saved;
            return fail ? -1 : result;
        };
        calls.Fstat = [](int fd, struct stat* status) { return Fails("fstat") ? -1 : System().Fstat(fd, status); };
        calls.Fchmod = [](int fd, mode_t mode) { return Fails("fchmod") ? -1 : System().Fchmod(fd, mode); };
        calls.Fchown = [](int fd, uid_t owner, gid_t group) {
            return Fails("fchown") ? -1 : System().Fchown(fd, owner, group);
        };
        calls.Ftruncate = [](int fd, off_t length) { return Fails("ftruncate") ? -1 : System().Ftruncate(fd, length); };
        calls.Renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
            return Fails("rename") ? -1 : System().Renameat(fromDirectory, from, toDirectory, to);
        };
        calls.Mkdir = [](const char* path, mode_t mode) { return Fails("mkdir") ? -1 : System().Mkdir(path, mode); };
        calls.Readlink = [](const char* path, char* buffer, std::size_t size) {
            return Fails("readlink") ? ssize_t{-1} : System().Readlink(path, buffer, size);
        };
    }
    ~FaultInjector() {
        platform::ActiveFileCalls() = saved_;
        AlwaysFail("", 0);
    }

    static void Arm(int failAt, int failErrno) {
        log_.clear();
        failAt_ = failAt;
        failErrno_ = failErrno;
    }
    static void AlwaysFail(std::string call, int failErrno) {
        always_ = std::move(call);
        alwaysErrno_ = failErrno;
    }
    static void Disarm() { failAt_ = -1; }
    static const std::vector<std::string>& Log() { return log_; }

private:
    static const platform::FileCalls& System() { return platform::SystemFileCalls(); }
    static bool Fails(const char* name) {
        const bool fail = static_cast<int>(log_.size()) == failAt_;
        log_.push_back(name);
        if (fail) errno = failErrno_;
        if (!fail && name == always_) errno = alwaysErrno_;
        return fail || name == always_;
    }

    platform::FileCalls saved_;
    static inline std::vector<std::string> log_;
    static inline int failAt_ = -1;
    static inline int failErrno_ = 0;
    static inline std::set<int> directories_;
    static inline std::string always_;
    static inline int alwaysErrno_ = 0;
};

// Where Vespra.ini sits when the store runs. In a directory the user may not
// write (every creation there refused), the file is written in place.
enum class Layout { PlainFile, LinkToAFileElsewhere, NoDirectoryYet, UnwritableDirectory };

struct Scene {
    fs::path windowsDir;
    fs::path target;  // where the bytes end up
    std::vector<fs::path> watched;  // directories that must hold nothing extra
    bool inPlace = false;
};

Scene Prepare(const fs::path& root, Layout layout) {
    fs::remove_all(root);
    fs::create_directory(root);
    switch (layout) {
        case Layout::PlainFile:
            WriteBytes(root / "Vespra.ini", "013000");
            return {root, root / "Vespra.ini", {root}};
        case Layout::LinkToAFileElsewhere:
            fs::create_directory(root / "cfg");
            fs::create_directory(root / "real");
            WriteBytes(root / "real" / "start.ini", "013000");
            fs::create_symlink("../real/start.ini", root / "cfg" / "Vespra.ini");
            return {root / "cfg", root / "real" / "start.ini", {root / "cfg", root / "real"}};
        case Layout::NoDirectoryYet:
            return {root / "home" / ".config", root / "home" / ".config" / "Vespra.ini", {root / "home" / ".config"}};
        case Layout::UnwritableDirectory:
            WriteBytes(root / "Vespra.ini", "013000");
            return {root, root / "Vespra.ini", {root}, true};
    }
    return {};
}

// What each errno must read as in the error box.
const std::pair<int, std::string> kErrnoTexts[] = {
    {EACCES, "File access denied"},   {EPERM, "File access denied"},   {EROFS, "File access denied"},
    {EISDIR, "File access denied"},   {ENOENT, "Invalid filename"},    {ENOTDIR, "Invalid filename"},
    {ENAMETOOLONG, "Invalid filename"}, {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
    {ENOSPC, "I/O error 112"},        {EDQUOT, "I/O error 112"},       {EIO, "I/O error 1117"},
    {EXDEV, "I/O error 18"},          {EBUSY, "I/O error 16"},
};

// "Nothing there" from a look-up is an answer, not a failure: injecting it
// describes another file system rather than a fault, so it is left out.
bool IsAnAnswer(const std::string& call, int errnoValue) {
    return errnoValue == ENOENT && (call == "open" || call == "readlink" || call == "mkdir");
}

// Refusals the store answers by writing an existing file in place: a
// directory it may not create in, an owner it may not give the new file.
bool WritesInPlaceInstead(const std::string& call, int errnoValue, bool targetExists) {
    return targetExists && ((call == "create" && errnoValue == EACCES) || (call == "fchown" && errnoValue == EPERM));
}

class StoreFaultInjectionTest : public ::testing::TestWithParam<Layout> {
protected:
    ScratchDir scratch;
    FaultInjector injector;
};

TEST_P(StoreFaultInjectionTest, EveryFailingCallLeavesTheOldFileAndNoTrace) {
    const fs::path root = scratch.Path() / "scene";
    Scene scene = Prepare(root, GetParam());
    const std::string oldBytes = fs::exists(scene.target) ? ReadBytes(scene.target) : "(missing)";
    if (scene.inPlace) FaultInjector::AlwaysFail("create", EACCES);

    // A clean run names the calls a store makes here.
    FaultInjector::Arm(-1, 0);
    storage::StoreStartTime(scene.windowsDir.c_str(), "02", "15", "00");
    const std::vector<std::string> calls = FaultInjector::Log();
    ASSERT_GE(calls.size(), 4u);
    const auto rename = std::find(calls.begin(), calls.end(), "rename");
    ASSERT_EQ(rename == calls.end(), scene.inPlace) << "in place means no rename";
    const std::size_t renamed = static_cast<std::size_t>(rename - calls.begin());
    if (!scene.inPlace) {
        const std::vector<std::string> sync = {"open", "fsync", "close", "close directory"};
        EXPECT_EQ(std::vector<std::string>(rename + 1, calls.end()), sync)
            << "the directory is synced after the rename";
    }
    std::string sequence;
    for (const std::string& call : calls) sequence += (sequence.empty() ? "" : " ") + call;
    RecordProperty("calls", sequence);

    for (std::size_t index = 0; index < calls.size(); ++index) {
        for (const auto& [errnoValue, text] : kErrnoTexts) {
            if (IsAnAnswer(calls[index], errnoValue)) continue;
            scene = Prepare(root, GetParam());
            // Only the target itself may come or change; nothing else may appear.
            const std::string targetName = scene.target.filename().string();
            std::vector<std::set<std::string>> before;
            for (const fs::path& dir : scene.watched) {
                before.push_back(Entries(dir));
                before.back().erase(targetName);
            }
            SCOPED_TRACE(calls[index] + " (call " + std::to_string(index) + ") failing with errno " +
                         std::to_string(errnoValue));

            FaultInjector::Arm(static_cast<int>(index), errnoValue);
            std::string outcome = "stored";
            try {
                storage::StoreStartTime(scene.windowsDir.c_str(), "02", "15", "00");
            } catch (const storage::InOutError& error) {
                outcome = error.what();
            }
            FaultInjector::Disarm();

            const bool stored = (!scene.inPlace && index > renamed) || calls[index] == "close directory" ||
                                WritesInPlaceInstead(calls[index], errnoValue, oldBytes != "(missing)");
            EXPECT_EQ(outcome, stored ? "stored" : text);
            if (stored) {
                EXPECT_EQ(ReadBytes(scene.target), "021500");
            } else if (scene.inPlace) {
                const std::string bytes = ReadBytes(scene.target);
                EXPECT_TRUE(bytes == oldBytes || bytes == "021500") << bytes;
            } else {
                EXPECT_EQ(ReadBytes(scene.target), oldBytes);
            }
            for (std::size_t d = 0; d < scene.watched.size(); ++d) {
                std::set<std::string> after = Entries(scene.watched[d]);
                after.erase(targetName);
                EXPECT_EQ(after, before[d]) << "left behind in " << scene.watched[d];
            }

            EXPECT_NO_THROW(storage::StoreStartTime(scene.windowsDir.c_str(), "00", "00", "05")) << "the next store";
            EXPECT_EQ(ReadBytes(scene.target), "000005");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StoreFaultInjectionTest,
                         ::testing::Values(Layout::PlainFile, Layout::LinkToAFileElsewhere, Layout::NoDirectoryYet,
                                           Layout::UnwritableDirectory),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Layout::PlainFile: return "PlainFile";
                                 case Layout::LinkToAFileElsewhere: return "LinkToAFileElsewhere";
                                 case Layout::NoDirectoryYet: return "NoDirectoryYet";
                                 case Layout::UnwritableDirectory: return "UnwritableDirectory";
                             }
                             return "";
                         });

}  // namespace
