// A configuration directory of any length Linux takes: the stored time is
// read from it and a new one stored in it. (On Windows the directory is the
// system's own and fits in 255 characters.)
#include <climits>
#include <string>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A directory under `base` whose path has exactly `length` characters, made
// of names no longer than the system allows one name to be.
fs::path DirectoryOfLength(const fs::path& base, std::size_t length) {
    std::string path = base.string();
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;
        // Never leave a remainder too short for a name of its own.
        const std::size_t name = left <= 200 ? left : std::min<std::size_t>(200, left - 2);
        path += "/" + std::string(name, 'd');
    }
    return path;
}

TEST(LongConfigPath, TheStartTimeIsReadAndStoredAtEveryLengthTheSystemTakes) {
    const fs::path base = MainWindowDriver::MakeTemporaryDirectory();
    const std::size_t fileName = std::string("/Vespra.ini").size();
    // Past the old 255-character buffer, and the longest directory whose file
    // path Linux still takes (PATH_MAX counts the terminating zero).
    for (const std::size_t length : {std::size_t{300}, std::size_t{PATH_MAX - 1 - fileName}}) {
        SCOPED_TRACE("a directory of " + std::to_string(length) + " characters");
        const fs::path dir = DirectoryOfLength(base, length);
        ASSERT_EQ(dir.string().size(), length);
        fs::create_directories(dir);
        UseWindowsDirectory(dir);
        MainWindowDriver run(MainWindowDriver::SharedDirectory{dir});
        run.WriteStartTimeFile("013000");
        run.Start();
        EXPECT_EQ(run.form->SecondsLeft, 5400);
        EXPECT_EQ(run.Clock(), "01:30:00");
        run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        run.ClickInWindow(kSecondButton.X, kSecondButton.Y);
        run.ClickInWindow(Key('5').X, Key('5').Y);
        run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        EXPECT_TRUE(run.app.ErrorBoxes().empty()) << "the store failed";
        EXPECT_EQ(run.StoredBytes(), "013005");
    }
    fs::remove_all(base);
}

}  // namespace
