// The processes a benchmark starts and measures: its private X server, the
// programs under test, and what /proc says about them. Every child is entered
// in one registry, so that an exception, a signal or a lost display still ends
// it by its PID; a child also dies with the benchmark if that is killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Nanoseconds on the monotonic clock.
using Nanos = std::int64_t;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

Nanos MonotonicNow();
void SleepUntil(Nanos deadline);
inline double ToMillis(Nanos span) { return static_cast<double>(span) / static_cast<double>(kMillisecond); }

// SIGINT, SIGTERM, SIGHUP and exit() end every registered child before the benchmark goes.
void InstallCleanupHandlers();

// A benchmark's main: cleanup handlers, then `run`, with any error as one line
// under the benchmark's `name` and status 1.
int RunMain(const char* name, int (*run)(int, char**), int argc, char** argv);
// SIGKILL to every registered child: for paths that cannot unwind.
void KillAllChildren();

struct LaunchSpec {
    std::vector<std::string> Argv;                          // Argv[0] is looked up in PATH
    std::vector<std::pair<std::string, std::string>> Env;   // set on top of this process's environment
    std::string LogPath;                                    // the child's stdout and stderr; empty: /dev/null
    int InheritFd = -1;                                     // passed to the child open (Xvfb's -displayfd)
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const LaunchSpec& spec);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Taken just before the fork: start-up times count from here.
    Nanos StartedAt() const { return startedAt_; }
    // False once it has exited; reaps it then.
    bool Running();
    // "exited with status 1", "killed by signal 11", or "running".
    std::string Describe();
    // SIGTERM, SIGKILL after a grace period, then reaped.
    void Stop();

private:
    pid_t pid_ = -1;
    Nanos startedAt_ = 0;
    int status_ = 0;
    bool reaped_ = false;
};

// A directory under /tmp removed with everything in it when this goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Xvfb on a display number it picks itself (-displayfd).
class XvfbServer {
public:
    explicit XvfbServer(int width = 1280, int height = 1024);
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return process_.Pid(); }

private:
    TempDir logDir_{"vespra-bench-xvfb"};
    ChildProcess process_;
    std::string display_;
};

struct ProcessSample {
    Nanos At = 0;
    long RssKb = 0;
    long PssKb = 0;             // its share of every page, shared ones divided among their users
    long UssKb = 0;             // pages no other process maps: what ending it would free
    long ContextSwitches = 0;   // voluntary and involuntary, summed over its threads
    long Voluntary = 0;         // of those, the ones where it went to sleep itself
    Nanos CpuTime = 0;          // time on a CPU, user and system, all threads
};

// Throws std::runtime_error when the process is gone.
ProcessSample SampleProcess(pid_t pid);
// Its time, CPU time and wake-ups alone, without the memory figures, whose
// walk of its mappings is too heavy to repeat often.
ProcessSample SampleScheduling(pid_t pid);

// The last `lines` lines of a text file, for saying why a program failed.
std::string FileTail(const std::string& path, int lines = 5);

}  // namespace bench
