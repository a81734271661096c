// The processes a compositor journey starts: each is ended by its PID when its
// object goes, never by name.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace compositor {

using Strings = std::vector<std::string>;

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `environment` (NAME=value, or NAME alone to unset) changes this process's; stdout and stderr
    // go to `log` (/dev/null when empty); `asUser` is the user and group to
    // switch to first.
    void Start(const Strings& argv, const Strings& environment = {}, const std::filesystem::path& log = {},
               std::optional<uid_t> asUser = std::nullopt);
    // SIGTERM, then SIGKILL after two seconds.
    void Stop();
    bool Running();
    // The exit status once it ended within `limit`, else nothing.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end and returns what it wrote to stdout; throws
// std::runtime_error when it cannot be run or ends with a failure.
std::string Output(const Strings& argv, const Strings& environment = {});

// Polls `condition` every 20 ms until it holds or `limit` has passed.
template <typename Condition>
bool WaitUntil(std::chrono::milliseconds limit, const Condition& condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace compositor
