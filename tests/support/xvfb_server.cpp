#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

// Xvfb compiles its keymap on start, which can take a while on a busy machine.
constexpr std::chrono::seconds kStartTimeout{20};
constexpr int kStopTimeoutMs = 5000;

// Reaps `pid`, waiting at most `timeoutMs` (-1: for ever); false if it is still running.
bool WaitForExit(pid_t pid, int timeoutMs) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd fd{pidfd, POLLIN, 0};
        int ready = 0;
        do ready = poll(&fd, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        close(pidfd);
        if (ready == 0) return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// The last line Xvfb wrote, to say why it did not come up.
std::string LastLine(int log) {
    if (log < 0 || lseek(log, 0, SEEK_SET) < 0) return {};
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(log, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
    // Xvfb's messages go to an unnamed file: read only if it fails to start, never filling a pipe.
    int log = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (log < 0) log = open("/dev/null", O_RDWR | O_CLOEXEC);
    const std::string displayFd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<const char*> argv = {"Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
                                     "-nolisten", "tcp", "-noreset"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        if (log >= 0) close(log);
        throw std::runtime_error("cannot fork for Xvfb");
    }
    if (pid_ == 0) {
        // The server must not outlive a test process that was killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        fcntl(fds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(log >= 0 ? log : null, STDERR_FILENO);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);

    // Xvfb writes the display number it took, then a newline, once it listens.
    std::string number;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{fds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // Xvfb ended
        if (c == '\n') complete = !number.empty();
        else number += c;
    }
    close(fds[0]);
    if (!complete) {
        const std::string why = LastLine(log);
        if (log >= 0) close(log);
        Stop();
        throw std::runtime_error("Xvfb did not start (Debian package xvfb)" + (why.empty() ? "" : ": " + why));
    }
    if (log >= 0) close(log);

    display_ = ":" + number;
    if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    Stop();
    if (display_.empty()) return;
    if (previousDisplay_) setenv("DISPLAY", previousDisplay_->c_str(), 1);
    else unsetenv("DISPLAY");
}

void XvfbServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, kStopTimeoutMs)) {
        kill(pid_, SIGKILL);
        WaitForExit(pid_, -1);
    }
    pid_ = -1;
}

}  // namespace testing_support
