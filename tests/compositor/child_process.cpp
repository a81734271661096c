/*
 * Starts programs for the tests and collects how they end. Start forks, and the child goes through
 * Exec, which redirects output, edits the environment and switches user before execvp. The parent
 * keeps the PID; WaitForExit polls it and stores the status, and Running and Stop build on that.
 * Output is a separate path that reads a command's stdout to the end before it waits for the exit.
 */
#include "tests/compositor/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace compositor {

namespace {

// In the child, between fork and exec: only async-signal-safe calls and _exit.
[[noreturn]] void Exec(int out, const std::vector<char*>& argv, const std::vector<char*>& environment,
                       std::optional<uid_t> asUser) {
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    for (char* e : environment) {
        if (std::strchr(e, '=') != nullptr) putenv(e);
        else unsetenv(e);
    }
    // The user ID changes last, since giving up root also gives up the right to change groups.
    if (asUser) {
        const gid_t group = *asUser;
        if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(*asUser, *asUser, *asUser) != 0)
            _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

// The pointers borrow from `strings`, which must outlive them; the closing null marks the end of
// the list for execvp.
std::vector<char*> Pointers(const Strings& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void ChildProcess::Start(const Strings& argvStrings, const Strings& environmentStrings,
                         const std::filesystem::path& log, std::optional<uid_t> asUser) {
    Stop();
    const std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> environment = Pointers(environmentStrings);
    // Exec passes each entry to strchr, which takes no null, so the end marker goes.
    environment.pop_back();
    const std::string logPath = log.empty() ? "/dev/null" : log.string();
    // Close-on-exec drops this descriptor in the new program, while the dup2 copies on stdout and
    // stderr stay open.
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) Exec(out, argv, environment, asUser);
    if (out >= 0) close(out);
    // Without this WaitForExit would answer with the status of the previous child.
    status_.reset();
}

bool ChildProcess::Running() { return pid_ > 0 && !WaitForExit(std::chrono::milliseconds(0)); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    // A child can be reaped only once, so later calls need the kept status.
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const bool ended = WaitUntil(limit, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; }) ||
                       waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended) return std::nullopt;
    // An end by signal becomes 128 plus its number: 143 for SIGTERM, which is 15.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void ChildProcess::Stop() {
    if (pid_ <= 0) return;
    if (!WaitForExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGTERM);
        if (!WaitForExit(std::chrono::milliseconds(2000))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_ = -1;
}

std::string Output(const Strings& argvStrings, const Strings& environmentStrings) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> environment = Pointers(environmentStrings);
    environment.pop_back();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        for (char* e : environment) putenv(e);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, the read below would never see the end of the output.
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argvStrings.front() + " failed");
    return output;
}

}  // namespace compositor
