/*
 * Turns SIGTERM, SIGINT and SIGHUP into a descriptor the event loop can watch, so the last actions
 * run outside the signal handler. OnSignal writes the signal's number into a pipe; Ready reads it,
 * runs SuddenEnd, then raises the signal again with its default action, so the parent process sees
 * a death by that signal.
 */
#include "platform/termination_signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/sudden_end.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeWrite = -1;  // the handler's only state: what it may touch

void OnSignal(int signal) {
    // The write may change errno under the code that was interrupted.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &number, 1);
    errno = saved;
}

class TerminationPipe final : public DescriptorSource {
public:
    TerminationPipe() {
        int fds[2];
        // Non-blocking, so neither the handler on a full pipe nor Ready on an empty one can hang.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read_ = fds[0];
        // Set before the handlers are installed, since a signal may come at once.
        pipeWrite = fds[1];
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
        action.sa_flags = SA_RESTART;
        for (int signal : kSignals) {
            struct sigaction previous {};
            // A signal ignored from the start, as nohup does with SIGHUP, stays ignored.
            if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
            ::sigaction(signal, &action, nullptr);
        }
    }

    bool Usable() const { return read_ >= 0; }

    std::optional<WatchedDescriptor> Watched() override { return WatchedDescriptor{read_, kReadable}; }

    void Ready(unsigned /*events*/) override {
        unsigned char number = 0;
        if (::read(read_, &number, 1) != 1) return;
        const int signal = number;
        // The signal ends the program without its destructors.
        posix::SuddenEnd();
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(signal, &standard, nullptr);
        // Were the signal blocked, raise would only leave it pending.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        // Not reached: each of these signals ends the program by default.
        ::_exit(128 + signal);
    }

private:
    int read_ = -1;
};

}  // namespace

DescriptorSource* CatchTerminationSignals() {
    static TerminationPipe pipe;
    return pipe.Usable() ? &pipe : nullptr;
}

}  // namespace platform
