/*
 * Checks how a start time is written to Vespra.ini: the three fields are joined without
 * separators, a failure arrives as InOutError, and a failed store keeps the old file and leaves
 * nothing extra beside it. Most tests go through Store, which turns the outcome into a string, so
 * the same check works directly and through the pipe from a forked child. Dropped privileges, a
 * file-size limit and a private mount would stick to the process, so the tests that need them run
 * their store in a child.
 */
#include <string>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "storage/start_time_file.h"
#include "tests/storage/storage_test_support.h"

namespace {

using storage::InOutError;
using storage::StoreStartTime;
using namespace storage_tests;

// The store's outcome as one line: its error text or "stored".
std::string Store(const fs::path& dir, const std::string& h, const std::string& m, const std::string& s) {
    // Only InOutError becomes text. Another exception fails the test, or comes back from a child
    // as "exception: " and its message.
    try {
        StoreStartTime(dir.c_str(), h, m, s);
        return "stored";
    } catch (const InOutError& error) {
        return error.what();
    }
}

// Looks at the entry itself, not at a link's target, and drops the file type from the mode. If the
// entry is missing, the zeroed status gives 0, which matches none of the modes expected here.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(InOutError, TheTextOfEachCode) {
    // A code without a text of its own falls back to its number. 101 reads "Disk full" but 112
    // does not, which matters for the full-disk test below.
    const std::pair<int, std::string> cases[] = {
        {2, "File not found"},         {3, "Invalid filename"},      {4, "Too many open files"},
        {5, "File access denied"},     {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {32, "I/O error 32"},          {112, "I/O error 112"},
    };
    for (const auto& [code, text] : cases) {
        const InOutError error(code);
        EXPECT_EQ(error.what(), text);
        EXPECT_EQ(error.ErrorCode(), code);
    }
}

class StoreTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path File() const { return scratch.Path() / "Vespra.ini"; }
};

TEST_F(StoreTest, TheFileHoldsExactlyTheThreeFields) {
    EXPECT_EQ(Store(scratch.Path(), "02", "15", "00"), "stored");
    EXPECT_EQ(ReadBytes(File()), "021500");
    // Fields are written as given, without padding. The result is also one byte shorter than the
    // file before it, so a leftover old byte at the end would show.
    EXPECT_EQ(Store(scratch.Path(), "$A", "5", "00"), "stored");
    EXPECT_EQ(ReadBytes(File()), "$A500");
    EXPECT_EQ(Entries(scratch.Path()), std::set<std::string>{"Vespra.ini"}) << "no temporary file left";
}

// Under a file-size limit (ulimit -f 0) a write past it would end the
// program by SIGXFSZ; the store fails instead, as on a full disk, and loses
// nothing.
TEST_F(StoreTest, AFileSizeLimitFailsTheStoreAndKeepsTheOldFile) {
    WriteBytes(File(), "013000");
    // The lowered limit lasts as long as the process, so a child takes it. It does not apply to
    // pipes, and the report still gets through.
    const std::string outcome = RunInChild([&] {
        rlimit none{};
        ::getrlimit(RLIMIT_FSIZE, &none);
        // Lowers only the soft limit; the hard one stays as it was read.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        return Store(scratch.Path(), "00", "05", "00");
    });
    EXPECT_NE(outcome, "stored");
    // A child killed by the signal would also satisfy the check above, so this one tells a
    // reported failure from a crash.
    EXPECT_EQ(outcome.find("did not exit normally"), std::string::npos) << outcome;
    EXPECT_EQ(ReadBytes(File()), "013000");
    EXPECT_EQ(Entries(scratch.Path()), std::set<std::string>{"Vespra.ini"});
}

TEST_F(StoreTest, AnExistingFileKeepsItsMode) {
    WriteBytes(File(), "013000");
    ::chmod(File().c_str(), 0640);
    ASSERT_EQ(Store(scratch.Path(), "02", "15", "00"), "stored");
    EXPECT_EQ(ReadBytes(File()), "021500");
    // If the store puts a new file in the old one's place, the mode has to be carried over to it.
    EXPECT_EQ(ModeOf(File()), 0640u);
}

TEST_F(StoreTest, AMissingDirectoryIsCreatedPrivate) {
    // Both levels are missing, so the store has to create the parent as well.
    const fs::path dir = scratch.Path() / "home" / ".config";
    ASSERT_EQ(Store(dir, "00", "00", "05"), "stored");
    EXPECT_EQ(ReadBytes(dir / "Vespra.ini"), "000005");
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ModeOf(dir.parent_path()), 0700u);
}

TEST_F(StoreTest, ASymbolicLinkIsFollowedAndStays) {
    fs::create_directory(scratch.Path() / "real");
    WriteBytes(scratch.Path() / "real" / "start.ini", "013000");
    fs::create_directory(scratch.Path() / "cfg");
    // A relative target is resolved from the link's own directory, here cfg, and not from the
    // working directory.
    fs::create_symlink("../real/start.ini", scratch.Path() / "cfg" / "Vespra.ini");
    // A dangling link is followed too: the file appears at its target.
    fs::create_symlink(scratch.Path() / "real" / "new.ini", scratch.Path() / "Vespra.ini");

    ASSERT_EQ(Store(scratch.Path() / "cfg", "02", "15", "00"), "stored");
    ASSERT_EQ(Store(scratch.Path(), "00", "00", "05"), "stored");

    // Renaming a new file onto the link's name would replace the link with a plain file and leave
    // the target unchanged.
    EXPECT_TRUE(fs::is_symlink(scratch.Path() / "cfg" / "Vespra.ini"));
    EXPECT_EQ(ReadBytes(scratch.Path() / "real" / "start.ini"), "021500");
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadBytes(scratch.Path() / "real" / "new.ini"), "000005");
    // A temporary file beside the targets would show up here.
    EXPECT_EQ(Entries(scratch.Path() / "real"), (std::set<std::string>{"new.ini", "start.ini"}));
}

TEST_F(StoreTest, NoDirectoryIsAnInvalidFilename) {
    EXPECT_EQ(Store("", "02", "15", "00"), "Invalid filename");
    try {
        // Called directly, because Store takes a path and cannot pass a null pointer.
        StoreStartTime(nullptr, "02", "15", "00");
        ADD_FAILURE() << "no exception";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 3);
    }
}

TEST_F(StoreTest, AReadOnlyFileIsRefusedAndKept) {
    // The child must own both the directory and the file. Then a rename over the file would be
    // permitted, and the refusal can only come from the file's own read-only mode.
    GiveToUnprivileged(scratch.Path());
    WriteBytes(File(), "013000");
    GiveToUnprivileged(File());
    ::chmod(File().c_str(), 0444);
    const std::string report = RunUnprivileged([&] { return Store(scratch.Path(), "02", "15", "00"); });
    STORAGE_SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, "File access denied");
    EXPECT_EQ(ReadBytes(File()), "013000");
    EXPECT_EQ(Entries(scratch.Path()), std::set<std::string>{"Vespra.ini"});
}

TEST_F(StoreTest, AnUnwritableDirectoryIsRefused) {
    // The scratch directory stays root's (or read-only for a non-root run).
    if (::geteuid() != 0) ::chmod(scratch.Path().c_str(), 0555);
    const std::string report = RunUnprivileged([&] {
        // The first store cannot create the file and the second cannot create the directory sub;
        // both must read as access denied.
        return Store(scratch.Path(), "02", "15", "00") + ", then " + Store(scratch.Path() / "sub", "02", "15", "00");
    });
    STORAGE_SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, "File access denied, then File access denied");
    EXPECT_EQ(Entries(scratch.Path()), std::set<std::string>{});
}

// Mounts a tiny tmpfs at `where` in a mount namespace of this (child)
// process only; as a non-root user inside a user namespace of its own.
std::string MountTinyDisk(const fs::path& where) {
    // Both ids are read before unshare, because inside a new user namespace they show as the
    // overflow id until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string(kSkipPrefix) + "no user namespace: " + std::strerror(errno);
        // The kernel accepts an unprivileged gid_map only after setgroups is denied, so this write
        // comes first.
        WriteBytes("/proc/self/setgroups", "deny");
        // Maps root inside the namespace to the caller outside, for example "0 1000 1", which
        // covers a single id.
        WriteBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return std::string(kSkipPrefix) + "no mount namespace: " + std::strerror(errno);
    }
    // Keep the tmpfs out of the parent's view.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vespra-test", where.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
        return std::string(kSkipPrefix) + "cannot mount a tmpfs: " + std::strerror(errno);
    }
    return {};
}

TEST_F(StoreTest, AFullDiskKeepsTheOldFileAndTheNextStoreSucceeds) {
    const fs::path disk = scratch.Path() / "disk";
    fs::create_directory(disk);
    const std::string report = RunInChild([&]() -> std::string {
        // A text from MountTinyDisk is a skip report and is handed to the parent unchanged.
        if (std::string failure = MountTinyDisk(disk); !failure.empty()) return failure;
        const fs::path file = disk / "Vespra.ini";
        // Written before the filler, so the old file already holds its page of the 16k disk.
        WriteBytes(file, "013000");
        // Fill every page that is left.
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string page(4096, 'f');
        // Ends when a write fails for lack of space.
        while (::write(filler, page.data(), page.size()) > 0) {
        }
        ::close(filler);
        // Everything is gathered here in the child, since the parent cannot see the mount.
        std::string result = Store(disk, "02", "15", "00");
        result += "; old " + ReadBytes(file);
        for (const std::string& name : Entries(disk)) result += "; " + name;
        // With space free again the same store must succeed, so the failed one has left nothing in
        // its way.
        fs::remove(disk / "filler");
        result += "; then " + Store(disk, "02", "15", "00");
        result += " " + ReadBytes(file);
        return result;
    });
    STORAGE_SKIP_IF_CHILD_SKIPPED(report);
    // The names come from a sorted set, in which the capital V goes before the small f.
    EXPECT_EQ(report, "I/O error 112; old 013000; Vespra.ini; filler; then stored 021500");
}

}  // namespace
