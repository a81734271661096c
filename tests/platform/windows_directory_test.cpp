/*
 * Checks how a configuration directory is chosen from XDG_CONFIG_HOME, HOME and the password
 * database, and how it is handed over in a caller's buffer. The fixture saves both variables
 * before a test and puts them back after, so a test may change them freely, but must do so before
 * the call it checks. Tables of cases pair an environment with the expected path and length.
 * Buffers are mostly filled with a known letter first, so that a missing or stray write shows.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_directory.h"

namespace {

using platform::GetWindowsDirectoryA;

// Sets XDG_CONFIG_HOME and HOME for one test and restores them after.
class ConfigEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            // The value is copied at once, since a later setenv or unsetenv may invalidate the
            // pointer from getenv. An unset variable is kept as nullopt, apart from an empty one.
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) Set(name.c_str(), value);
    }
    // No value removes the variable, while an empty string sets it to nothing; the cases below
    // depend on that difference.
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The user's home as /etc/passwd has it, read here without the C library's
// lookup; empty when the user has no line there.
std::string HomeInPasswordFile() {
    // If the file cannot be opened, the first getline fails and the result is empty.
    std::ifstream file("/etc/passwd");
    for (std::string line; std::getline(file, line);) {
        std::vector<std::string> fields;
        // The bound is inclusive so that an empty last field counts: in
        // "ann:x:1000:1000::/home/ann:" the final start equals the line's size, and an empty
        // seventh field is added. Then end + 1 passes the size and the loop stops.
        for (std::size_t start = 0, end; start <= line.size(); start = end + 1) {
            end = std::min(line.find(':', start), line.size());
            fields.push_back(line.substr(start, end - start));
        }
        // Field 2 is the user id, compared as text, and field 5 the home directory; the first
        // matching line wins.
        if (fields.size() == 7 && fields[2] == std::to_string(::getuid())) return fields[5];
    }
    return {};
}

struct DirectoryCase {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    std::string expected;  // empty: no directory
};

TEST_F(ConfigEnvironment, TheDirectoryComesFromXdgConfigHomeOrHome) {
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME, while a relative HOME
    // gives no directory. Trailing slashes are dropped, yet the root still yields "/.config" with
    // a single one.
    const DirectoryCase cases[] = {
        {"/srv/cfg", "/home/ann", "/srv/cfg"},
        {"/srv/cfg/", "/home/ann", "/srv/cfg"},
        {"relative/cfg", "/home/ann", "/home/ann/.config"},
        {"", "/home/ann", "/home/ann/.config"},
        {std::nullopt, "/home/ann", "/home/ann/.config"},
        {std::nullopt, "/home/ann//", "/home/ann/.config"},
        {std::nullopt, "/", "/.config"},
        {std::nullopt, "home/ann", ""},
        {"", "", ""},
    };
    for (const DirectoryCase& c : cases) {
        Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        Set("HOME", c.home);
        char buffer[255];
        // With the fill, an expected empty string can only come from a terminator the call wrote
        // itself.
        std::memset(buffer, 'G', sizeof buffer);
        const unsigned length = GetWindowsDirectoryA(buffer, sizeof buffer);
        SCOPED_TRACE("XDG_CONFIG_HOME=" + c.xdgConfigHome.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(length, c.expected.size());
    }
}

TEST_F(ConfigEnvironment, WithHomeUnsetThePasswordDatabasesHomeStandsForIt) {
    const std::string home = HomeInPasswordFile();
    // Users known only to another source, such as a network directory, have no line in the file,
    // so the test cannot work out what to expect for them.
    ASSERT_FALSE(home.empty()) << "the test's user has no line in /etc/passwd";
    ASSERT_EQ(home[0], '/');
    const DirectoryCase cases[] = {
        {std::nullopt, std::nullopt, platform::JoinPath(home, ".config")},
        {"", std::nullopt, platform::JoinPath(home, ".config")},
        {"/srv/cfg", std::nullopt, "/srv/cfg"},
        // A HOME that is set is the user's word, even when it is no directory.
        {std::nullopt, "", ""},
    };
    for (const DirectoryCase& c : cases) {
        Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        Set("HOME", c.home);
        char buffer[255];
        SCOPED_TRACE("XDG_CONFIG_HOME=" + c.xdgConfigHome.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST_F(ConfigEnvironment, ATooSmallBufferGetsTheNeededSizeAndAnEmptyString) {
    Set("XDG_CONFIG_HOME", std::string("/srv/cfg"));  // 8 characters
    struct SizeCase {
        unsigned size;
        // On success the length without the terminator, otherwise the size needed with it:
        // "/srv/cfg" gives 8 for a buffer of 9, but 9 for a buffer of 8.
        unsigned result;
        std::string text;
    };
    for (const SizeCase& c : {SizeCase{9, 8, "/srv/cfg"}, SizeCase{8, 9, ""}, SizeCase{1, 9, ""}}) {
        // Guard bytes after the buffer show any write beyond `size`.
        char buffer[32];
        std::memset(buffer, 'G', sizeof buffer);
        EXPECT_EQ(GetWindowsDirectoryA(buffer, c.size), c.result) << "size " << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << "size " << c.size;
        // The largest size is 9, so the four guard bytes end at 13, well inside the 32.
        EXPECT_EQ(std::string(buffer + c.size, 4), "GGGG") << "size " << c.size;
    }
    // A null buffer of size 0 just asks for the size needed.
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 9u);
}

TEST_F(ConfigEnvironment, AHomeTooLongForTheProgramsBufferIsNoDirectory) {
    Set("XDG_CONFIG_HOME", std::nullopt);
    Set("HOME", "/" + std::string(300, 'h'));
    char buffer[255];
    std::memset(buffer, 'G', sizeof buffer);
    // The slash and 300 letters make 301, "/.config" adds 8 and the terminator 1: 310 in all, more
    // than the 255 offered.
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 301u + 8u + 1u) << "with its terminator";
    EXPECT_EQ(buffer[0], '\0');
}

TEST(JoinPath, PutsOneSeparatorBetween) {
    EXPECT_EQ(platform::JoinPath("/srv/cfg", "Vespra.ini"), "/srv/cfg/Vespra.ini");
    // The root already ends in a separator, so none is added.
    EXPECT_EQ(platform::JoinPath("/", "Vespra.ini"), "/Vespra.ini");
}

}  // namespace
