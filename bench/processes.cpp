/*
 * Starts the benchmarks' child processes, makes sure they end with the benchmark, and reads their
 * CPU and memory use from /proc. Each started child is entered in a registry of atomic slots and
 * leaves it when it is reaped; the signal handler and the exit hook kill whatever is still
 * entered. ChildProcess owns one child from fork to reaping, and XvfbServer builds on it to run a
 * private X server with its log in a temporary directory. RunMain installs the handlers before the
 * benchmark starts, so they are in place before the first child.
 */
#include "bench/processes.h"

#include <cstdio>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {
namespace {

// Slots rather than a container: the signal handler may only read plain atomics.
std::array<std::atomic<pid_t>, 64> registry{};

void Register(pid_t pid) {
    for (auto& slot : registry) {
        // Reset for each slot, because a failed exchange overwrites it with the pid found there.
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
    // Never expected with a handful of children; the PDEATHSIG still covers it.
}

// Done once the child is reaped, as the system may then give its number to another process.
void Unregister(pid_t pid) {
    for (auto& slot : registry) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

void KillRegistered(int signal) {
    for (auto& slot : registry) {
        const pid_t pid = slot.load();
        // Free slots hold 0, and kill with pid 0 would signal the benchmark's own process group.
        if (pid > 0) kill(pid, signal);
    }
}

void OnFatalSignal(int signal) {
    KillRegistered(SIGKILL);
    // Async-signal-safe: no stdio here.
    static const char message[] = "benchmark interrupted; its processes were killed\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
    // _exit skips the exit hook, which is why the children are killed first. The status follows
    // the shell's custom: SIGINT, signal 2, gives 130.
    _exit(128 + signal);
}

// A name with a slash is returned untested, and a bad one shows up later as a failed exec. An
// empty entry in PATH means the current directory, as in the shell.
std::string FindInPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("\"" + name + "\" is not on PATH");
}

// The whole environment the child gets, built before the fork so the child only execs.
std::vector<std::string> ChildEnvironment(const LaunchSpec& spec) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& [name, value] : spec.Env) overridden = overridden || name == key;
        // Inherited entries that the spec replaces are left out, so the child does not see the
        // same name twice with different values.
        if (!overridden) env.push_back(text);
    }
    for (const auto& [name, value] : spec.Env) env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the strings, so the vector passed in must stay alive and unchanged until
// the exec. The closing null is the end mark that execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A file that cannot be opened gives an empty string, which the callers take as "gone" or "not
// available".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long StatusField(const std::string& status, const std::string& key) {
    // The newline ties the key to the start of a line; otherwise "voluntary_ctxt_switches" would
    // also match inside "nonvoluntary_ctxt_switches". The + 2 below skips that newline and the
    // colon, and strtol skips the blanks and stops before a unit such as kB.
    const std::size_t at = status.find("\n" + key + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + key.size() + 2, nullptr, 10);
}

}  // namespace

Nanos MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Nanos>(now.tv_sec) * kSecond + now.tv_nsec;
}

// The deadline is absolute, so a sleep broken off by a signal is simply repeated without getting
// longer.
void SleepUntil(Nanos deadline) {
    const timespec at{static_cast<time_t>(deadline / kSecond), static_cast<long>(deadline % kSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

int RunMain(const char* name, int (*run)(int, char**), int argc, char** argv) {
    InstallCleanupHandlers();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

void InstallCleanupHandlers() {
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
    // Covers a normal exit while children are still running.
    std::atexit([] { KillRegistered(SIGKILL); });
}

void KillAllChildren() { KillRegistered(SIGKILL); }

ChildProcess::ChildProcess(const LaunchSpec& spec) {
    if (spec.Argv.empty()) throw std::runtime_error("nothing to start");
    std::string program = FindInPath(spec.Argv[0]);
    std::vector<std::string> args = spec.Argv;
    std::vector<std::string> env = ChildEnvironment(spec);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    const int log = spec.LogPath.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                         : open(spec.LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The child reports a failed exec through this pipe; a successful exec closes it empty.
    int report[2];
    if (log < 0 || null < 0 || pipe2(report, O_CLOEXEC) != 0) {
        if (log >= 0) close(log);
        if (null >= 0) close(null);
        throw std::runtime_error("cannot set up the start of " + program);
    }
    const pid_t parent = getpid();

    // Taken before the fork, so times measured from it include the fork and the exec.
    startedAt_ = MonotonicNow();
    pid_ = fork();
    if (pid_ == 0) {
        // Dies with the benchmark even if that is killed outright.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come. A changed parent
        // pid shows this, and the child ends itself.
        if (getppid() != parent) _exit(127);
        // The copies made by dup2 do not have the close-on-exec flag, so the three standard
        // streams survive the exec while the originals are closed.
        dup2(null, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // The flag is cleared in the child only, so the parent's descriptor does not leak into
        // other children.
        if (spec.InheritFd >= 0) fcntl(spec.InheritFd, F_SETFD, 0);
        execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    // Saved at once, since the close calls below may change errno.
    const int forkError = errno;
    // The parent must give up its write end, or the read below would never see the end of the pipe
    // after a successful exec.
    close(report[1]);
    close(log);
    close(null);
    if (pid_ < 0) {
        close(report[0]);
        throw std::runtime_error("cannot fork for " + program + ": " + std::strerror(forkError));
    }
    Register(pid_);
    int execError = 0;
    ssize_t got = 0;
    // Blocks until the exec is decided: 0 bytes mean it succeeded, and an error number means it
    // failed.
    do got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        // The destructor does not run when the constructor throws, so the child is reaped here.
        Stop();
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(execError));
    }
}

ChildProcess::~ChildProcess() { Stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is ended first. The source is then left with pid -1, so its
        // destructor does not stop the child that moved.
        Stop();
        pid_ = std::exchange(other.pid_, -1);
        startedAt_ = other.startedAt_;
        status_ = other.status_;
        reaped_ = std::exchange(other.reaped_, false);
    }
    return *this;
}

// Asking also reaps: a child that has ended is collected here and its status kept for Describe.
// After that waitpid is not called again.
bool ChildProcess::Running() {
    if (pid_ <= 0 || reaped_) return false;
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) {
        reaped_ = true;
        Unregister(pid_);
    }
    return !reaped_;
}

std::string ChildProcess::Describe() {
    if (Running()) return "running";
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "gone";
}

// Asks with SIGTERM, looks every 5 ms for up to 2 s, then kills and waits for the end. A second
// call does nothing, because the pid is -1 by then.
void ChildProcess::Stop() {
    if (pid_ <= 0) return;
    if (Running()) {
        kill(pid_, SIGTERM);
        const Nanos deadline = MonotonicNow() + 2 * kSecond;
        while (Running() && MonotonicNow() < deadline) SleepUntil(MonotonicNow() + 5 * kMillisecond);
        if (Running()) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            Unregister(pid_);
        }
    }
    pid_ = -1;
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory under /tmp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
    LaunchSpec spec;
    // With -displayfd Xvfb picks a free display number itself and writes it to the pipe, so
    // several benchmarks can run side by side.
    spec.Argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
    spec.LogPath = logDir_.Path() + "/xvfb.log";
    spec.InheritFd = fds[1];
    try {
        process_ = ChildProcess(spec);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // Only Xvfb holds the write end now, so if it dies the read sees the end of the pipe at once
    // instead of waiting out the 20 s.
    close(fds[1]);

    // Xvfb writes the number once it accepts connections; it compiles a keymap first.
    std::string number;
    const Nanos deadline = MonotonicNow() + 20 * kSecond;
    while (number.empty() || number.back() != '\n') {
        const Nanos left = deadline - MonotonicNow();
        pollfd fd{fds[0], POLLIN, 0};
        // The + 1 rounds up, so a rest below a millisecond is still waited for rather than polled
        // with a timeout of 0.
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left / kMillisecond) + 1) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        // Put together before Stop, which would otherwise replace "running" with the result of its
        // own signal.
        const std::string why = process_.Describe() + ": " + FileTail(spec.LogPath, 3);
        process_.Stop();
        throw std::runtime_error("Xvfb did not start (" + why + ")");
    }
    number.pop_back();
    display_ = ":" + number;
}

ProcessSample SampleScheduling(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessSample sample;
    sample.At = MonotonicNow();
    // Threads count too: a helper thread that wakes is a wake-up of the program.
    bool haveSchedstat = true;
    DIR* tasks = opendir((base + "/task").c_str());
    if (tasks == nullptr) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = base + "/task/" + entry->d_name;
        const std::string taskStatus = ReadFile(task + "/status");
        // A thread may end between the listing and the read; its missing field comes back as -1
        // and is counted as 0.
        const long voluntary = std::max(0L, StatusField(taskStatus, "voluntary_ctxt_switches"));
        sample.Voluntary += voluntary;
        sample.ContextSwitches += voluntary + std::max(0L, StatusField(taskStatus, "nonvoluntary_ctxt_switches"));
        // schedstat's first field is the exact time on a CPU; stat's ticks are only 10 ms.
        const std::string schedstat = ReadFile(task + "/schedstat");
        // A single thread without schedstat makes the sum incomplete. The process totals from stat
        // then replace it rather than being added to it.
        if (schedstat.empty()) haveSchedstat = false;
        else sample.CpuTime += std::strtoll(schedstat.c_str(), nullptr, 10);
    }
    closedir(tasks);
    if (!haveSchedstat) {
        const std::string stat = ReadFile(base + "/stat");
        // Fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 1; i <= 13 && rest >> field; ++i) {
            if (i == 12) utime = std::atoll(field.c_str());
            if (i == 13) stime = std::atoll(field.c_str());
        }
        // With 100 ticks a second, 12 user and 3 system ticks are 15 × 10 ms = 150 ms.
        sample.CpuTime = (utime + stime) * (kSecond / sysconf(_SC_CLK_TCK));
    }
    return sample;
}

ProcessSample SampleProcess(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string status = ReadFile(base + "/status");
    if (status.empty()) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    // Scheduling is read before smaps_rollup, so the time the kernel takes to add up the mappings
    // falls outside this sample's timestamp.
    ProcessSample sample = SampleScheduling(pid);
    sample.RssKb = StatusField(status, "VmRSS");
    const std::string rollup = ReadFile(base + "/smaps_rollup");
    sample.PssKb = StatusField(rollup, "Pss");
    sample.UssKb = StatusField(rollup, "Private_Clean") + StatusField(rollup, "Private_Dirty");
    return sample;
}

// Keeps no more than the wanted number of lines while reading and joins them to fit a one-line
// error: the last 3 of a, b, c, d give "b | c | d". A missing or empty file gives "no output".
std::string FileTail(const std::string& path, int lines) {
    std::ifstream in(path);
    std::deque<std::string> tail;
    std::string line;
    while (std::getline(in, line)) {
        tail.push_back(line);
        if (static_cast<int>(tail.size()) > lines) tail.pop_front();
    }
    std::string text;
    for (const std::string& l : tail) text += (text.empty() ? "" : " | ") + l;
    return text.empty() ? "no output" : text;
}

}  // namespace bench
