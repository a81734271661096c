// The face's files come from fontconfig once and are remembered: later starts
// open them without loading fontconfig's configuration, and a remembered
// answer that no longer holds is asked for again.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/text/font_cache.h"

namespace {

namespace fs = std::filesystem;
using toolkit::FontCache;

// The tests need the Liberation Sans Narrow files in this directory, because they compare the
// remembered paths literally.
constexpr char kFontsDirectory[] = "/usr/share/fonts/truetype/liberation/";

// Gives each test an empty cache directory of its own through XDG_CACHE_HOME, so the user's cache
// is neither read nor changed, and puts the environment back afterwards.
class RememberedFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CACHE_HOME", "FONTCONFIG_FILE"})
            if (const char* value = getenv(name)) saved_.emplace_back(name, value);
        // The process id keeps test processes running side by side apart; a directory left behind
        // under the same id is removed before use.
        cache_ = fs::temp_directory_path() / ("vespra-font-cache-" + std::to_string(getpid()));
        fs::remove_all(cache_);
        setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
        unsetenv("FONTCONFIG_FILE");
    }
    void TearDown() override {
        // Both are unset first because a variable that was not set before the test has no saved
        // value to restore.
        unsetenv("XDG_CACHE_HOME");
        unsetenv("FONTCONFIG_FILE");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(cache_);
    }

    fs::path Cache() const { return cache_; }
    fs::path Remembered() const { return cache_ / "vespra" / "font-files"; }
    // If the file cannot be opened nothing is inserted, so a missing answer reads as an empty
    // string.
    std::string RememberedText() const {
        std::ifstream in(Remembered());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Remember(const std::string& text) const {
        fs::create_directories(Remembered().parent_path());
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a font cache looks for it.
        std::ofstream(Remembered()) << text;
    }
    // A configuration under which fontconfig finds no face at all.
    void HideFontsFromFontconfig() {
        noFonts_ = cache_ / "no-fonts.conf";
        // The cache directory may not exist yet, as SetUp only removes it.
        fs::create_directories(cache_);
        std::ofstream(noFonts_) << "<?xml version=\"1.0\"?><fontconfig><cachedir>/nonexistent</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", noFonts_.c_str(), 1);
    }
    // A positive width shows that the bold face was really opened and can be measured.
    static int BoldDigitWidth(FontCache& fonts) {
        return fonts.TextWidth({-16, true, toolkit::clAqua}, U"0");
    }

    // One path to a line, regular before bold. The order counts: the same two files swapped are
    // one of the answers that must be rejected.
    std::string Expected() const {
        return std::string(kFontsDirectory) + "LiberationSansNarrow-Regular.ttf\n" + kFontsDirectory +
               "LiberationSansNarrow-Bold.ttf\n";
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
    fs::path cache_;
    fs::path noFonts_;
};

TEST_F(RememberedFontTest, FontconfigsAnswerIsRememberedAndServesWithoutFontconfig) {
    int width = 0;
    {
        // The inner scope ends the first cache, so the second one below has to start from the
        // remembered file alone.
        FontCache fonts;
        width = BoldDigitWidth(fonts);
    }
    EXPECT_EQ(RememberedText(), Expected());
    HideFontsFromFontconfig();
    FontCache fonts;
    EXPECT_EQ(BoldDigitWidth(fonts), width);
}

// Each case plants an unusable answer and expects two things: the text can still be measured, and
// the file holds the right answer afterwards.
TEST_F(RememberedFontTest, AnAnswerThatNoLongerHoldsIsAskedForAgain) {
    const std::string fonts = kFontsDirectory;
    const struct {
        const char* name;
        std::string remembered;
    } cases[] = {
        {"files gone", "/nonexistent/a.ttf\n/nonexistent/b.ttf\n"},
        {"another weight", fonts + "LiberationSansNarrow-Bold.ttf\n" + fonts + "LiberationSansNarrow-Regular.ttf\n"},
        {"italic", fonts + "LiberationSansNarrow-Italic.ttf\n" + fonts + "LiberationSansNarrow-BoldItalic.ttf\n"},
        {"not a font", "/etc/hostname\n/etc/hostname\n"},
        {"damaged", "garbage"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        Remember(c.remembered);
        FontCache cache;
        EXPECT_GT(BoldDigitWidth(cache), 0) << c.name;
        EXPECT_EQ(RememberedText(), Expected()) << c.name;
    }
}

// Opens the fonts in a child that an alarm ends should it hang; "ok", "hung"
// or what else became of it.
std::string OpenFontsInAChild() {
    // A separate process, so that a blocked open stops only the child and the test can still
    // report it.
    const pid_t pid = fork();
    if (pid == 0) {
        // The default action of SIGALRM ends the child, which the parent recognizes by the signal
        // in the wait status.
        alarm(30);
        try {
            FontCache fonts;
            // Leaves with _exit so that the child runs none of the exit handlers and flushes none
            // of the output buffers copied from the test process.
            _exit(fonts.TextWidth({-16, true, toolkit::clAqua}, U"0") > 0 ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "ok";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "hung";
    // This is the raw wait status, not the exit code: on Linux an exit code of 1 reads as 256 and
    // 2 as 512.
    return "status " + std::to_string(status);
}

TEST_F(RememberedFontTest, OnlyRegularFilesAreOpenedAndNothingHangsTheStart) {
    const fs::path odd = Cache() / "odd";
    fs::create_directories(odd);
    // Opening a FIFO for reading normally blocks until somebody writes to it, and here nobody
    // does.
    ASSERT_EQ(mkfifo((odd / "fifo").c_str(), 0600), 0);
    fs::create_directory(odd / "directory");
    // The kernel's zero device 1:5, made here; only root may.
    const bool device = mknod((odd / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    const struct {
        const char* name;
        std::string file;
    } named[] = {{"a FIFO", (odd / "fifo").string()},
                 {"a directory", (odd / "directory").string()},
                 {"a device node", device ? (odd / "zero").string() : ""}};
    for (const auto& c : named) {
        // Without the right to make a device node the name is empty and the case is skipped.
        if (c.file.empty()) continue;
        Remember(c.file + "\n" + c.file + "\n");
        EXPECT_EQ(OpenFontsInAChild(), "ok") << "an answer naming " << c.name;
        EXPECT_EQ(RememberedText(), Expected()) << "asked again after " << c.name;
    }

    // mkfifo fails on a path that exists, so the answer left by the loop has to go first.
    fs::remove(Remembered());
    ASSERT_EQ(mkfifo(Remembered().c_str(), 0600), 0);
    EXPECT_EQ(OpenFontsInAChild(), "ok") << "the answer itself a FIFO";
    EXPECT_TRUE(fs::is_fifo(Remembered())) << "a FIFO is never replaced";
}

TEST_F(RememberedFontTest, WithNoFaceRememberedOrFoundTheFontIsMissing) {
    // Both sources are closed off: the remembered files do not exist and the configuration names
    // no font directory.
    Remember("/nonexistent/a.ttf\n/nonexistent/b.ttf\n");
    HideFontsFromFontconfig();
    try {
        FontCache fonts;
        FAIL() << "the face was found";
    } catch (const toolkit::FontError& e) {
        // Position 0 means that the message begins with this text; more may follow it.
        EXPECT_EQ(std::string(e.what()).find("the font \"Liberation Sans Narrow\" is not installed"), 0u) << e.what();
    }
}

}  // namespace
