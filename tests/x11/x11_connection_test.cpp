// The X11 backend's connection and its waiting: a display that is not there,
// one that goes away while the program runs, and a wait that ends at its
// deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/xvfb_server.h"
#include "tests/x11/x11_test_support.h"
#include "toolkit/backends/x11/x11_backend.h"

namespace x11test {
namespace {

using testing_support::XvfbServer;

// Success has its own marker text, so a display that opens by surprise fails the comparison with a
// readable value. The backend is a temporary and is gone again before the return.
std::string OpenError() {
    try {
        toolkit::CreateNativeBackend();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(opened)";
}

// DISPLAY as it was before a test changed it.
class DisplayVariable {
public:
    DisplayVariable() {
        if (const char* value = std::getenv("DISPLAY")) saved_ = value;
    }
    ~DisplayVariable() {
        if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
        else unsetenv("DISPLAY");
    }

private:
    // Empty means DISPLAY was unset; the destructor then unsets it again, since a variable set to
    // an empty string is a different state.
    std::optional<std::string> saved_;
};

TEST(X11Connection, AMissingDisplayIsReportedInOneLine) {
    // Far above the numbers private servers pick, which start from the lowest free one.
    const std::string name = ":9999";
    if (access("/tmp/.X11-unix/X9999", F_OK) == 0) GTEST_SKIP() << "a server runs on " << name;
    const DisplayVariable restore;
    setenv("DISPLAY", name.c_str(), 1);
    EXPECT_EQ(OpenError(), "cannot open the X display \"" + name + "\"");
    unsetenv("DISPLAY");
    EXPECT_EQ(OpenError(), "cannot open the X display \"\" (DISPLAY is not set)");
}

TEST(X11Connection, WaitWithoutInputReturnsAtTheDeadlineNotBefore) {
    XvfbServer server;
    const auto backend = toolkit::CreateNativeBackend();
    Recorder events;
    // Taken from the backend's own clock, the one the check below reads, so both sides of the
    // comparison share a time base.
    const toolkit::TimePoint deadline = backend->Now() + std::chrono::milliseconds(30);
    backend->WaitAndDispatch(deadline, {}, events);
    EXPECT_GE(backend->Now(), deadline);
    EXPECT_TRUE(events.Events.empty());
}

// Reaps `pid`, killing it if it has not ended within `limit`; the wait status.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit) {
    // A pidfd turns readable when its process ends, which lets poll put a time limit on the wait;
    // waitpid has none.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (pidfd >= 0) {
        pollfd fd{pidfd, POLLIN, 0};
        ended = poll(&fd, 1, static_cast<int>(limit.count())) > 0;
        close(pidfd);
    }
    // Until waitpid collects it, the child keeps its pid, even as a zombie, so the signal cannot
    // hit another process.
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended) return std::nullopt;
    return status;
}

TEST(X11Connection, LosingTheDisplayEndsTheProgramWithStatusOne) {
    XvfbServer server;
    int ready[2];
    int errors[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child would otherwise loop on in WaitAndDispatch if the test process died first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(errors[1], STDERR_FILENO);
        try {
            const auto backend = toolkit::CreateNativeBackend();
            const WindowId window =
                backend->CreateWindow({toolkit::WindowKind::Main, "Vespra", Rect::FromSize(219, 124, 391, 348), 0});
            backend->SetVisible(window, true);
            toolkit::x11::Sync(*backend);
            // Sent after Sync, so the parent stops the server under a running program and not
            // during its start. _exit rather than exit keeps the child from running the test
            // process's exit handlers and flushing its copied output buffers. Status 3 means this
            // write failed, 2 that an exception got out.
            if (write(ready[1], "r", 1) != 1) _exit(3);
            Recorder events;
            while (true) backend->WaitAndDispatch(std::nullopt, {}, events);
        } catch (...) {
        }
        _exit(2);
    }
    // With the parent's write ends closed, the child holds the last ones: if it dies early the
    // read below returns 0 instead of blocking, and the loop on errors[0] ends once the child is
    // gone.
    close(ready[1]);
    close(errors[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not get its window up";
    close(ready[0]);

    server.Stop();
    const std::optional<int> status = Reap(child, std::chrono::seconds(20));
    std::string message;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(errors[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    close(errors[0]);

    ASSERT_TRUE(status.has_value()) << "the child went on without its display";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(message, "vespra: lost the connection to the X display\n");
}

}  // namespace
}  // namespace x11test
