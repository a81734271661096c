/*
 * Checks how a start time is read from Vespra.ini in a given directory. The first six characters
 * are cut into three fields of two, each is converted as integer text, and the total in seconds is
 * formed from them. A table test writes the bytes of each case and compares the fields and the
 * total; the tests after it cover a missing directory, things that are not regular files, and a
 * file without read permission. Whatever cannot be read or converted must come back as an empty
 * optional.
 */
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "storage/start_time_file.h"
#include "tests/storage/storage_test_support.h"

namespace {

using storage::LoadStartTime;
using storage::StoredStartTime;
using namespace storage_tests;

struct LoadCase {
    std::string name;
    // Keeps a missing file apart from a file of zero length, which are separate cases.
    std::optional<std::string> bytes;       // nothing: no file
    std::optional<StoredStartTime> stored;  // nothing: counts as missing
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTest : public ::testing::TestWithParam<LoadCase> {
protected:
    // GoogleTest builds a new fixture for each case, so no file of an earlier case is found.
    ScratchDir dir;
};

TEST_P(LoadTest, ReadsTheSixCharacters) {
    const LoadCase& c = GetParam();
    if (c.bytes) WriteBytes(dir.Path() / "Vespra.ini", *c.bytes);
    const std::optional<StoredStartTime> loaded = LoadStartTime(dir.Path().c_str());
    // Has to stop the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(loaded.has_value(), c.stored.has_value());
    if (!loaded) return;
    EXPECT_EQ(loaded->Hours, c.stored->Hours);
    EXPECT_EQ(loaded->Minutes, c.stored->Minutes);
    EXPECT_EQ(loaded->Seconds, c.stored->Seconds);
    EXPECT_EQ(loaded->TotalSeconds, c.stored->TotalSeconds);
}

// The total is given by hand and not computed from the fields, so the table checks the loader's
// arithmetic independently.
StoredStartTime Stored(std::string h, std::string m, std::string s, std::int32_t total) {
    return {std::move(h), std::move(m), std::move(s), total};
}

// Fields keep their text and have no range check: "007000" is 70 minutes, 4200 seconds, and
// "00-1-5" is -60 - 5 = -65. A carriage return or the byte 0x1a ends the text, while a line feed
// counts as a character and spoils its field. Five characters suffice, because the last field may
// be a single digit. The literal with \x1a is split in two, as the escape would otherwise swallow
// the digits after it.
INSTANTIATE_TEST_SUITE_P(Files, LoadTest, ::testing::Values(
    LoadCase{"NoFile", std::nullopt, std::nullopt},
    LoadCase{"Empty", "", std::nullopt},
    LoadCase{"OneThirty", "013000", Stored("01", "30", "00", 5400)},
    LoadCase{"Zero", "000000", Stored("00", "00", "00", 0)},
    LoadCase{"SeventyMinutes", "007000", Stored("00", "70", "00", 4200)},
    LoadCase{"FourCharacters", "0130", std::nullopt},
    LoadCase{"FiveCharacters", "01305", Stored("01", "30", "5", 5405)},
    LoadCase{"CrLfAndMoreLines", "013000\r\n020000\r\n", Stored("01", "30", "00", 5400)},
    LoadCase{"SevenCharacters", "0130009", Stored("01", "30", "00", 5400)},
    LoadCase{"LineFeedIsACharacter", "0130\n00", std::nullopt},
    LoadCase{"CrEndsTheText", "0130\r00", std::nullopt},
    LoadCase{"CtrlZEndsTheFile", "01\x1a" "3000", std::nullopt},
    LoadCase{"CtrlZAfterFive", "01305\x1a", Stored("01", "30", "5", 5405)},
    LoadCase{"HexHours", "$A0000", Stored("$A", "00", "00", 36000)},
    LoadCase{"HexEverywhere", "x1$Fx0", Stored("x1", "$F", "x0", 3600 + 900)},
    LoadCase{"SpacedDigits", " 1 2 3", Stored(" 1", " 2", " 3", 3723)},
    LoadCase{"Negative", "00-1-5", Stored("00", "-1", "-5", -65)},
    LoadCase{"Letters", "01a000", std::nullopt},
    LoadCase{"Nul", std::string("01\0" "000", 6), std::nullopt},
    LoadCase{"HighBytes", "01\xff\xfe" "00", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(LoadStartTime, NoDirectoryMeansNoFile) {
    EXPECT_FALSE(LoadStartTime(""));
    EXPECT_FALSE(LoadStartTime(nullptr));
}

TEST(LoadStartTime, ADirectoryInThePlaceOfTheFileCountsAsMissing) {
    ScratchDir dir;
    // On Linux a directory can be opened for reading and only the read fails, so a successful open
    // does not prove that there is a file.
    fs::create_directory(dir.Path() / "Vespra.ini");
    EXPECT_FALSE(LoadStartTime(dir.Path().c_str()));
}

// A blocking open of a FIFO without a writer would hang here, and a zero device never reaches an
// end.
TEST(LoadStartTime, OnlyARegularFileIsReadAndNothingIsWaitedFor) {
    ScratchDir dir;
    const fs::path file = dir.Path() / "Vespra.ini";
    // Stays open until after the loop: a pipe loses its content once both ends are closed, and the
    // load must meet a FIFO that really holds six bytes.
    int writer = -1;
    const struct {
        const char* name;
        std::function<bool()> make;  // false when this machine cannot
    } cases[] = {
        {"a FIFO without a writer", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }},
        {"a FIFO holding a time", [&] {
             if (::mkfifo(file.c_str(), 0600) != 0) return false;
             // Both ends at once, so that nothing waits; the time stays in the pipe.
             writer = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
             return ::write(writer, "013000", 6) == 6;
         }},
        {"a zero device", [&] { return ::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; }},
        {"a link to a directory", [&] { return ::symlink(dir.Path().c_str(), file.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        // The cases share one path. A leftover would make the next creation fail, and that case
        // would be skipped silently.
        fs::remove(file);
        // Making a device node usually needs root, so that case drops out in an ordinary run.
        if (!c.make()) continue;
        EXPECT_FALSE(LoadStartTime(dir.Path().c_str())) << c.name;
    }
    if (writer >= 0) ::close(writer);
}

TEST(LoadStartTime, AFileTheUserMayNotReadCountsAsMissing) {
    ScratchDir dir;
    WriteBytes(dir.Path() / "Vespra.ini", "013000");
    ::chmod((dir.Path() / "Vespra.ini").c_str(), 0200);
    // Root may read a file whatever its mode, so the load has to run without root's powers.
    const std::string report = RunUnprivileged([&] {
        const auto loaded = LoadStartTime(dir.Path().c_str());
        return loaded ? "loaded " + loaded->Hours + loaded->Minutes + loaded->Seconds : std::string("missing");
    });
    // Must come before the comparison, or a machine that cannot drop privileges would report a
    // failure.
    STORAGE_SKIP_IF_CHILD_SKIPPED(report);
    EXPECT_EQ(report, "missing");
}

}  // namespace
