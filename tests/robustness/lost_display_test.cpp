// The X server going away under the real program while it counts: Vespra
// must end at once with one line on stderr and status 1, not hang, not dump
// core. Each case starts its own Xvfb, runs build/vespra on it until the
// clock has ticked, then ends the server (politely and by SIGKILL).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/mock_logind.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits on `fd` until `deadline`; false when it passed first.
bool WaitReadable(int fd, Clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// The program, started on the current DISPLAY with a private configuration
// directory, a system bus that does not exist and the session bus at
// `sessionBus`, its stderr in a pipe.
class Program {
public:
    explicit Program(const std::filesystem::path& configDir, const std::string& sessionBus = "unix:path=/nonexistent") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(fds[1], STDERR_FILENO);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
            execl(VESPRA_EXECUTABLE, VESPRA_EXECUTABLE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        stderr_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stderr_ >= 0) close(stderr_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The wait status once it has ended, or nothing if it is still running
    // at `deadline` (it is then killed).
    std::optional<int> Reap(Clock::time_point deadline) {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        const bool ended = pidfd < 0 || WaitReadable(pidfd, deadline);
        if (pidfd >= 0) close(pidfd);
        if (!ended) kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!ended) return std::nullopt;
        return status;
    }

    // Everything it wrote to stderr; call after Reap.
    std::string ErrorOutput() {
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        while ((n = read(stderr_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int stderr_ = -1;
};

// Watches the server from a connection of the test's own, opened before the
// program starts so that its map cannot be missed, until the program's window
// is mapped and has been redrawn a second time or more after that: the first
// tick. Closes its connection before the server goes.
class TickWatcher {
public:
    explicit TickWatcher(const std::string& display) : probe_(XOpenDisplay(display.c_str())) {
        if (probe_ == nullptr) throw std::runtime_error("cannot open the display " + display);
        int damageError = 0;
        hasDamage_ = XDamageQueryExtension(probe_, &damageEvent_, &damageError);
        XSelectInput(probe_, DefaultRootWindow(probe_), SubstructureNotifyMask);
        XSync(probe_, False);
    }
    ~TickWatcher() { Close(); }
    TickWatcher(const TickWatcher&) = delete;
    TickWatcher& operator=(const TickWatcher&) = delete;

    bool WaitUntilTicking(Clock::time_point deadline) {
        Window window = 0;
        std::optional<Clock::time_point> mapped;
        bool ticked = false;
        while (!ticked && hasDamage_) {
            if (XPending(probe_) == 0 && !WaitReadable(ConnectionNumber(probe_), deadline)) break;
            XEvent event;
            XNextEvent(probe_, &event);
            if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect) {
                window = event.xmap.window;
                mapped = Clock::now();
                XDamageCreate(probe_, window, XDamageReportRawRectangles);
                XFlush(probe_);
            } else if (event.type == damageEvent_ + XDamageNotify && mapped) {
                // The first paint follows the map at once; a tick comes a second later.
                ticked = Clock::now() - *mapped > 500ms;
            }
        }
        Close();
        return ticked;
    }

private:
    void Close() {
        if (probe_ != nullptr) XCloseDisplay(probe_);
        probe_ = nullptr;
    }

    Display* probe_;
    bool hasDamage_ = false;
    int damageEvent_ = 0;
};

TEST(LostDisplay, TheProgramEndsWithOneLineAndStatusOneWhenTheServerGoes) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "server terminated" : "server killed");
        std::string pattern = (std::filesystem::temp_directory_path() / "vespra-lost-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::filesystem::path configDir = pattern;
        {
            testing_support::XvfbServer server;
            TickWatcher watcher(server.Display());
            Program program(configDir);
            ASSERT_TRUE(watcher.WaitUntilTicking(Clock::now() + 20s)) << "the clock never ticked on screen";
            if (signal == SIGKILL) kill(server.Pid(), SIGKILL);
            server.Stop();

            const std::optional<int> status = program.Reap(Clock::now() + 20s);
            ASSERT_TRUE(status.has_value()) << "the program went on without its display";
            EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status)
                                               << (WCOREDUMP(*status) ? " with a core dump" : "");
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
            // Before it, the line that this test's missing system bus costs the sleep block.
            EXPECT_THAT(program.ErrorOutput(),
                        ::testing::AnyOf("vespra: lost the connection to the X display\n",
                                         "vespra: cannot keep the machine awake: cannot connect to the system bus: "
                                         "No such file or directory\nvespra: lost the connection to the X display\n"));
        }
        std::filesystem::remove_all(configDir);
    }
}

// The warning on the desktop would outlive the program with dead buttons.
TEST(LostDisplay, TheWarningIsWithdrawnOnTheWayOut) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-lost-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path configDir = pattern;
    std::ofstream(configDir / "Vespra.ini", std::ios::binary) << "000101";
    testing_support::MockLogind session(testing_support::MockLogind::Kind::Session);
    session.StartNotifications();
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto end = Clock::now() + 20s;
        while (!done() && Clock::now() < end) std::this_thread::sleep_for(20ms);
        return done();
    };
    {
        testing_support::XvfbServer server;
        Program program(configDir, session.Address());
        ASSERT_TRUE(waitFor([&] { return session.NotificationCalls("Notify").size() == 1; }));
        server.Stop();
        ASSERT_TRUE(program.Reap(Clock::now() + 20s).has_value());
    }
    EXPECT_TRUE(waitFor([&] { return session.NotificationCalls("CloseNotification") == std::vector<std::string>{"1"}; }));
    std::filesystem::remove_all(configDir);
}

}  // namespace
