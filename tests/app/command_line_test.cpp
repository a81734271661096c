// The built program asked from a terminal: it answers on standard output and
// ends, with no display and no bus; anything else starts the program as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the program with `arguments` and no display; stdout goes to `stdoutPath`
// when one is given, else it is read back.
Outcome RunProgram(const std::vector<std::string>& arguments, const char* stdoutPath = nullptr) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int target = stdoutPath ? open(stdoutPath, O_WRONLY) : out[1];
        dup2(target, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        unsetenv("DISPLAY");
        // Never the machine's bus, should the program get that far.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        std::vector<char*> argv{const_cast<char*>(VESPRA_EXECUTABLE)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VESPRA_EXECUTABLE, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    outcome.out = ReadAll(out[0]);
    outcome.err = ReadAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: vespra [--help | --version]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("vespra " VESPRA_VERSION "\n", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, AnyOtherArgumentIsIgnoredAndTheProgramStarts) {
    // Without a display the start ends at once, as it does without arguments.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-h"}, {"--verbose"}, {"000003"}, {"--", "--help"}}) {
        const Outcome outcome = RunProgram(arguments);
        EXPECT_EQ(outcome.status, 1) << arguments.size();
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("vespra: cannot open the X display", 0), 0u) << outcome.err;
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
    const Outcome full = RunProgram({"--version"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.rfind("vespra: cannot write the answer: ", 0), 0u) << full.err;
}

}  // namespace
