// The platform's Windows side against the system itself (under Wine in CI):
// the region the real CreateRoundRectRgn makes, the Windows directory, and
// the file operations with the system's own error codes, a refused rename
// injected through the store's call table.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/window_shape.h"
#include "platform/windows_directory.h"
#include "storage/errors.h"
#include "storage/start_time_file.h"

#include <windows.h>

#include "platform/win32/file_calls.h"

namespace {

// Stands in for a real window: it takes ownership of the region handed over and keeps it, with the
// redraw flag, for the test to look at.
class RecordingWindow : public platform::ShapedWindow {
public:
    void AdoptRegion(std::unique_ptr<platform::Region> region, bool redraw) override {
        shape = std::move(region);
        redrawn = redraw;
    }
    std::unique_ptr<platform::Region> shape;
    bool redrawn = false;
};

TEST(WindowShape, TheSystemsRoundRectRegionReachesTheWindow) {
    RecordingWindow window;
    ASSERT_NE(platform::SetWindowRgn(&window, platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20), 1), 0);
    ASSERT_NE(window.shape, nullptr);
    EXPECT_TRUE(window.redrawn);
    // Windows leaves the right and bottom edge out of a rounded rectangle.
    EXPECT_EQ(window.shape->Bounds(), (platform::Rect{0, 0, 249, 124}));
    // The bounds end before 249 and 124, so 248 and 123 are the last column and row. The corner
    // pixels are cut off by the rounding, while the points below lie on the edges between the
    // curves or just inside one.
    for (const platform::Point corner : {platform::Point{0, 0}, {248, 0}, {0, 123}, {248, 123}})
        EXPECT_FALSE(window.shape->Contains(corner)) << corner.X << "," << corner.Y;
    for (const platform::Point inside : {platform::Point{125, 0}, {0, 62}, {10, 1}, {125, 123}})
        EXPECT_TRUE(window.shape->Contains(inside)) << inside.X << "," << inside.Y;
}

TEST(WindowShape, ANullRegionMakesTheWholeWindowShowAndANullWindowTakesNothing) {
    RecordingWindow window;
    // The window starts with a region of its own, so that finding none afterwards shows the null
    // was passed on and replaced it.
    window.shape = std::make_unique<platform::Region>(0, std::vector<std::vector<platform::Span>>{});
    ASSERT_NE(platform::SetWindowRgn(&window, nullptr, 0), 0);
    EXPECT_EQ(window.shape, nullptr);
    EXPECT_FALSE(window.redrawn);
    EXPECT_EQ(platform::SetWindowRgn(nullptr, platform::CreateRoundRectRgn(0, 0, 10, 10, 4, 4), 1), 0);
}

TEST(WindowsDirectory, IsTheSystemsAndTooSmallABufferAsksForMore) {
    char buffer[255] = {};
    const unsigned length = platform::GetWindowsDirectoryA(buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    const DWORD attributes = GetFileAttributesA(buffer);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    char small[2] = {};
    // On success the length leaves out the terminating null; for a buffer that is too small the
    // result is the size needed, null included. For "C:\windows" that is 10, then 11.
    EXPECT_EQ(platform::GetWindowsDirectoryA(small, sizeof small), length + 1);
    EXPECT_EQ(platform::JoinPath(buffer, "Vespra.ini"), std::string(buffer) + "\\Vespra.ini");
}

// A scratch directory of its own under the system's temporary directory.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps two runs at the same time out of each other's files.
        directory_ = std::string(temp) + "vespra-test-" + std::to_string(GetCurrentProcessId());
        // Neither level exists yet, so this one call has to make the parent as well as "sub".
        ASSERT_EQ(platform::EnsureDirectory(directory_ + "\\sub"), 0);
        file_ = directory_ + "\\sub\\Vespra.ini";
    }
    void TearDown() override {
        // Windows does not delete a read-only file, and a test may have left it so. The order
        // matters too: RemoveDirectoryA takes only an empty directory, so the file goes first,
        // then "sub", then its parent.
        SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file_.c_str());
        RemoveDirectoryA((directory_ + "\\sub").c_str());
        RemoveDirectoryA(directory_.c_str());
    }
    // Nothing but the file itself is left beside it.
    int EntriesBeside() const {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA((directory_ + "\\sub\\*").c_str(), &found);
        int count = 0;
        if (search == INVALID_HANDLE_VALUE) return 0;
        do {
            // The search also returns the directory itself and its parent, which are not counted.
            if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") ++count;
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return count;
    }
    std::string directory_;
    std::string file_;
};

TEST_F(Files, ReplaceWritesExactlyTheBytesAndReadGivesThemBack) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "123456"), 0);
    ASSERT_EQ(platform::ReplaceFileContents(file_, "000003"), 0);
    EXPECT_EQ(platform::ReadFileStart(file_, 6), std::optional<std::string>("000003"));
    // The limit is a maximum: asking for 100 bytes of a six-byte file gives the six, and would
    // show anything left over behind them.
    EXPECT_EQ(platform::ReadFileStart(file_, 100), std::optional<std::string>("000003"));
    EXPECT_EQ(EntriesBeside(), 1);
    EXPECT_EQ(platform::ReadFileStart(file_ + ".missing", 6), std::nullopt);
}

TEST_F(Files, RefusalsCarryTheSystemsCodesAndLeaveTheOldFile) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "010000"), 0);
    SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(platform::ReplaceFileContents(file_, "000003"), ERROR_ACCESS_DENIED);
    SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A share mode of 0 lets nobody else open the file while this handle lives, which gives a
    // different code from the read-only refusal above. The handle has to be closed before the
    // contents are read back below.
    HANDLE locked = CreateFileA(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::ReplaceFileContents(file_, "000003"), ERROR_SHARING_VIOLATION);
    CloseHandle(locked);

    EXPECT_EQ(platform::ReadFileStart(file_, 6), std::optional<std::string>("010000"));
    EXPECT_EQ(EntriesBeside(), 1);
}

TEST_F(Files, TheStoreReportsAReadOnlyFileAsAccessDenied) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "010000"), 0);
    SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string dir = directory_ + "\\sub";
    try {
        storage::StoreStartTime(dir.c_str(), "00", "00", "03");
        FAIL() << "the store went through";
    } catch (const storage::InOutError& error) {
        // The store turns the system's code into an exception with its own text, so the number
        // itself is not seen at this level.
        EXPECT_STREQ(error.what(), "File access denied");
    }
    const auto loaded = storage::LoadStartTime(dir.c_str());
    ASSERT_TRUE(loaded.has_value());
    // The old "010000" reads as one hour, 3600 seconds. A store that had gone through would give
    // 3.
    EXPECT_EQ(loaded->TotalSeconds, 3600);
}

TEST_F(Files, AFileHeldOpenForWritingIsNotReadAndCountsAsMissing) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "013000"), 0);
    // This handle shares both reading and writing, so it does not itself keep readers out. Windows
    // checks the share modes both ways: the refusal comes from ReadFileStart not agreeing to a
    // writer beside it.
    HANDLE writer = CreateFileA(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::ReadFileStart(file_, 6), std::nullopt);
    EXPECT_FALSE(storage::LoadStartTime((directory_ + "\\sub").c_str()).has_value());
    CloseHandle(writer);

    // Another reader does not keep it from being read.
    HANDLE reader = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::ReadFileStart(file_, 6), std::optional<std::string>("013000"));
    CloseHandle(reader);
}

TEST_F(Files, ADirectoryWhereTheFileGoesIsRefused) {
    ASSERT_TRUE(CreateDirectoryA(file_.c_str(), nullptr));
    EXPECT_EQ(platform::ReplaceFileContents(file_, "000003"), ERROR_ACCESS_DENIED);
    // TearDown deletes the name as a file, which does not work on a directory, and "sub" could
    // then not be removed either.
    RemoveDirectoryA(file_.c_str());
}

// The rename goes through the call table: the real one here, a refusal below.
std::vector<std::string> renamed;
// Set to a system error code, it makes every rename through RecordingMove fail with that code
// until it is set back to 0.
DWORD renameError = 0;  // 0: the system's own MoveFileExA
BOOL WINAPI RecordingMove(LPCSTR from, LPCSTR to, DWORD flags) {
    // Recorded before the outcome is decided, so that refused attempts count as well.
    renamed.push_back(to);
    if (renameError == 0) return MoveFileExA(from, to, flags);
    SetLastError(renameError);
    return FALSE;
}

class FilesWithRename : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        renamed.clear();
        // Puts the recorder into the shared call table and keeps the pointer that was there, in
        // one step. RecordingMove calls the system's function directly and not through the table,
        // so it does not call itself.
        saved_ = std::exchange(platform::ActiveFileCalls().MoveFileExA, &RecordingMove);
    }
    void TearDown() override {
        platform::ActiveFileCalls().MoveFileExA = saved_;
        // The error is a global that outlives the fixture; left set, it would refuse the next
        // test's renames.
        renameError = 0;
        Files::TearDown();
    }
    decltype(&::MoveFileExA) saved_ = nullptr;
};

TEST_F(FilesWithRename, TheStoreRenamesANewFileOverTheOldOne) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "0123456789"), 0);
    ASSERT_EQ(platform::ReplaceFileContents(file_, "000003"), 0);
    // Two entries, both naming the file: the first write goes by a rename too, although there is
    // no old file yet.
    EXPECT_EQ(renamed, (std::vector<std::string>{file_, file_}));
    EXPECT_EQ(platform::ReadFileStart(file_, 100), std::optional<std::string>("000003"));
    EXPECT_EQ(EntriesBeside(), 1);
}

// The old ten bytes are longer than the new six on purpose. Written in place without cutting the
// file, "000003" over "0123456789" would leave "0000036789", which the read of up to 100 bytes
// would show.
TEST_F(FilesWithRename, ARefusedRenameWritesTheOldFileInPlaceCutToTheNewBytes) {
    ASSERT_EQ(platform::ReplaceFileContents(file_, "0123456789"), 0);
    for (const DWORD refusal : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_NOT_SAME_DEVICE}, DWORD{ERROR_INVALID_PARAMETER}}) {
        renameError = refusal;
        renamed.clear();
        EXPECT_EQ(platform::ReplaceFileContents(file_, "000003"), 0) << refusal;
        // One attempt for each write: the refused rename is not tried again before the file is
        // written in place.
        EXPECT_EQ(renamed.size(), 1u) << refusal;
        EXPECT_EQ(platform::ReadFileStart(file_, 100), std::optional<std::string>("000003")) << refusal;
        EXPECT_EQ(EntriesBeside(), 1) << refusal;
        // The real rename is let through again, so that the next refusal also starts from the
        // ten-byte file.
        renameError = 0;
        ASSERT_EQ(platform::ReplaceFileContents(file_, "0123456789"), 0);
    }
    // What the program itself stores: the time, read back.
    renameError = ERROR_ACCESS_DENIED;
    const std::string dir = directory_ + "\\sub";
    // Here too the ten-byte file is in place and the rename refused. The store must not throw, and
    // the time read back is 3 seconds.
    storage::StoreStartTime(dir.c_str(), "00", "00", "03");
    const auto loaded = storage::LoadStartTime(dir.c_str());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->TotalSeconds, 3);
}

// Writing in place is only for a file that is already there. With none, the rename's own code
// comes back, and the count of 0 shows that the new file made for the rename is removed as well.
TEST_F(FilesWithRename, WithoutAnOldFileARefusedRenameIsTheErrorAndLeavesNothing) {
    renameError = ERROR_ACCESS_DENIED;
    EXPECT_EQ(platform::ReplaceFileContents(file_, "000003"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(EntriesBeside(), 0);
}

}  // namespace
