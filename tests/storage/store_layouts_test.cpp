// The store on real files, as root and as an unprivileged user: what lies at
// (or behind) Vespra.ini keeps its kind, owner, group and mode; a device,
// FIFO or socket is written in place or refused, never replaced and never
// waited for; a file whose owner cannot be kept, or that lies in a directory
// the user may not write, is written in place.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "storage/start_time_file.h"
#include "tests/storage/storage_test_support.h"

namespace {

using namespace storage_tests;

// What a layout made: where the stored bytes land, and a reader held open on
// a FIFO there.
struct Made {
    fs::path target;
    int reader = -1;
};

// Who stores: root, or the unprivileged user in a directory of its own or in
// root's.
enum class Storer { Root, UserInOwnDirectory, UserInRootsDirectory };

struct LayoutCase {
    const char* name;
    Storer storer;
    // Makes the layout around `dir`/Vespra.ini; nothing when this machine cannot.
    std::function<std::optional<Made>(const fs::path& dir)> make;
    std::string outcome;
    std::optional<std::string> bytes;  // what the target then holds, when it can be read back
    bool inPlace;                      // the same file (inode) afterwards
};

std::string Store(const fs::path& dir) {
    try {
        storage::StoreStartTime(dir.c_str(), "02", "15", "00");
        return "stored";
    } catch (const storage::InOutError& error) {
        return error.what();
    }
}

struct stat StatusOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// Every path under `root`, so that nothing may come or go unnoticed.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path().string());
    return paths;
}

void Own(const fs::path& path, uid_t uid, gid_t gid) {
    if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("cannot chown " + path.string());
}

fs::path File(const fs::path& dir, const std::string& bytes, mode_t mode) {
    WriteBytes(dir / "Vespra.ini", bytes);
    ::chmod((dir / "Vespra.ini").c_str(), mode);
    return dir / "Vespra.ini";
}

// A null device of our own: the kernel's 1:3, made in the scratch directory.
std::optional<Made> LinkToNullDevice(const fs::path& dir) {
    const fs::path node = dir / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::nullopt;
    ::chmod(node.c_str(), 0666);
    fs::create_symlink(node, dir / "Vespra.ini");
    return Made{node};
}

std::optional<Made> Fifo(const fs::path& dir, bool withReader) {
    const fs::path fifo = dir / "Vespra.ini";
    if (::mkfifo(fifo.c_str(), 0666) != 0) return std::nullopt;
    ::chmod(fifo.c_str(), 0666);
    Made made{fifo};
    if (withReader) made.reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return made;
}

std::optional<Made> Socket(const fs::path& dir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "Vespra.ini").string();
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!bound) return std::nullopt;
    return Made{path};
}

// Vespra.ini as a file of the unprivileged user's.
fs::path UsersFile(const fs::path& dir, mode_t mode) {
    const fs::path file = File(dir, "013000", mode);
    Own(file, kNobodyUid, kNobodyGid);
    return file;
}

const LayoutCase kCases[] = {
    {"own file", Storer::Root, [](const fs::path& dir) { return Made{File(dir, "013000", 0640)}; }, "stored",
     "021500", false},
    {"link to another user's file", Storer::Root,
     [](const fs::path& dir) -> std::optional<Made> {
         fs::create_directory(dir / "real");
         WriteBytes(dir / "real" / "start.ini", "013000");
         ::chmod((dir / "real" / "start.ini").c_str(), 0604);
         Own(dir / "real" / "start.ini", kNobodyUid, kNobodyGid);
         fs::create_symlink("real/start.ini", dir / "Vespra.ini");
         return Made{dir / "real" / "start.ini"};
     },
     "stored", "021500", false},
    {"link to a null device", Storer::Root, LinkToNullDevice, "stored", std::nullopt, true},
    {"FIFO without a reader", Storer::Root, [](const fs::path& dir) { return Fifo(dir, false); }, "I/O error 6",
     std::nullopt, true},
    {"FIFO with a reader", Storer::Root, [](const fs::path& dir) { return Fifo(dir, true); }, "stored", "021500",
     true},
    {"socket", Storer::Root, Socket, "I/O error 6", std::nullopt, true},

    {"own file, unprivileged", Storer::UserInOwnDirectory,
     [](const fs::path& dir) { return Made{UsersFile(dir, 0600)}; }, "stored", "021500", false},
    {"another user's writable file", Storer::UserInOwnDirectory,
     [](const fs::path& dir) { return Made{File(dir, "0130009", 0666)}; }, "stored", "021500", true},
    {"writable file in a directory the user may not write", Storer::UserInRootsDirectory,
     [](const fs::path& dir) { return Made{UsersFile(dir, 0644)}; }, "stored", "021500", true},
    {"link to a null device, unprivileged", Storer::UserInOwnDirectory, LinkToNullDevice, "stored", std::nullopt,
     true},
    {"FIFO without a reader, unprivileged", Storer::UserInOwnDirectory,
     [](const fs::path& dir) { return Fifo(dir, false); }, "I/O error 6", std::nullopt, true},
};

TEST(StoreLayouts, KeepWhatLiesThereAndNeverWait) {
    if (::geteuid() != 0) GTEST_SKIP() << "the layouts need root to make device nodes and other users' files";
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const fs::path dir = scratch.Path() / "cfg";
        fs::create_directory(dir);
        if (c.storer == Storer::UserInOwnDirectory) Own(dir, kNobodyUid, kNobodyGid);
        const std::optional<Made> made = c.make(dir);
        ASSERT_TRUE(made.has_value()) << "cannot make the layout";
        const struct stat before = StatusOf(made->target);
        const std::set<std::string> tree = Tree(scratch.Path());

        const std::string outcome =
            c.storer == Storer::Root ? Store(dir) : RunUnprivileged([&] { return Store(dir); });
        STORAGE_SKIP_IF_CHILD_SKIPPED(outcome);

        EXPECT_EQ(outcome, c.outcome);
        const struct stat after = StatusOf(made->target);
        EXPECT_EQ(after.st_mode, before.st_mode) << "kind and mode";
        EXPECT_EQ(after.st_uid, before.st_uid) << "owner";
        EXPECT_EQ(after.st_gid, before.st_gid) << "group";
        if (c.inPlace) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        }
        EXPECT_EQ(Tree(scratch.Path()), tree) << "nothing left beside it";
        if (made->reader >= 0) {
            char buffer[16] = {};
            const ssize_t got = ::read(made->reader, buffer, sizeof buffer);
            ::close(made->reader);
            EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), c.bytes.value_or(""));
        } else if (c.bytes) {
            EXPECT_EQ(ReadBytes(made->target), *c.bytes);
        }
    }
}

}  // namespace
