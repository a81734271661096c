// What the program says when it cannot start: one clear line and a non-zero
// status, never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace {

// How one run ended: the exit code, or 128 plus the signal number, so a crash by SIGSEGV (11)
// reads 139 and cannot pass for the expected 1.
struct Outcome {
    int status = -1;
    std::string stderrText;
};

// Runs the program with `environment` added and returns how it ended.
Outcome RunProgram(const std::vector<std::string>& environment) {
    // The process id keeps test processes running side by side apart. Calls within one process
    // share the path, so they must follow one another.
    const std::filesystem::path log = std::filesystem::temp_directory_path() / ("vespra-start-" + std::to_string(getpid()));
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        // putenv keeps the pointer instead of copying, so the strings must live until execl.
        // Running in the child, it leaves the test's own environment alone.
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        execl(VESPRA_EXECUTABLE, VESPRA_EXECUTABLE, nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, and 127 fails the status check.
        _exit(127);
    }
    int status = 0;
    // The child must have ended before its log is read, or the text could be cut short.
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::remove(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text.str()};
}

TEST(StartupFailures, NoDisplayAMissingFontABrokenFontconfigAndABrokenLibjpegEachEndWithOneLine) {
    const std::filesystem::path fonts = std::filesystem::temp_directory_path() / "vespra-no-fonts.conf";
    // The configuration names no font directory. The temporary stream closes at the end of the
    // statement, so the file is complete before any run.
    std::ofstream(fonts) << "<?xml version=\"1.0\"?><fontconfig><cachedir>/nonexistent</cachedir></fontconfig>\n";
    // A remembered answer that no longer holds makes the program ask fontconfig again.
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / ("vespra-cache-" + std::to_string(getpid()));
    std::filesystem::create_directories(cache / "vespra");
    std::ofstream(cache / "vespra" / "font-files") << "/nonexistent/Regular.ttf\n/nonexistent/Bold.ttf\n";
    testing_support::XvfbServer xvfb;
    const struct {
        const char* name;
        std::vector<std::string> environment;
        // Only the beginning of stderr is compared, so a message may stop where the rest varies.
        std::string message;
    } cases[] = {
        {"no display", {"DISPLAY=:987"}, "vespra: cannot open the X display"},
        {"no font", {"FONTCONFIG_FILE=" + fonts.string()}, "vespra: the font \"Liberation Sans Narrow\" is not installed (Debian package "
         "fonts-liberation-sans-narrow, or fonts-liberation before Debian 13)\n"},
        {"no fontconfig", {"LD_LIBRARY_PATH=" VESPRA_NOT_FONTCONFIG_DIR},
         "vespra: cannot look the font up: cannot load fontconfig (Debian package libfontconfig1): "
         "libfontconfig.so.1 has no "},
        {"no libjpeg", {"LD_LIBRARY_PATH=" VESPRA_NOT_LIBJPEG_DIR},
         "vespra: the picture \"background.jpg\" cannot be shown: cannot load libjpeg (Debian package "
         "libjpeg62-turbo): libjpeg.so.62 has no jpeg_std_error"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> environment = c.environment;
        // Added to each case so that no run reaches the machine's real system bus.
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent");
        environment.push_back("XDG_CACHE_HOME=" + cache.string());
        const Outcome outcome = RunProgram(environment);
        EXPECT_EQ(outcome.status, 1) << c.name;
        // rfind from position 0 can match only at the start: 0 means the text begins with the
        // message, npos that it does not.
        EXPECT_EQ(outcome.stderrText.rfind(c.message, 0), 0u) << c.name << ": " << outcome.stderrText;
        EXPECT_EQ(std::count(outcome.stderrText.begin(), outcome.stderrText.end(), '\n'), 1) << c.name;
    }
    std::filesystem::remove(fonts);
    std::filesystem::remove_all(cache);
}

}  // namespace
