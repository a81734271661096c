// Starting and ending the helper processes the tests run (private buses, mock
// services, the accessibility stack), and reading what they wrote.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

std::string ReadAll(const std::string& path);

// Forks and execs `argv` with `environment`; stdout and stderr go to
// `output`, and `keepFd` (if any) becomes descriptor 3. The child dies with
// the test, so a crashed test leaves no daemon behind.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, int keepFd = -1);

// Starts /usr/bin/dbus-daemon with `arguments` (besides --nofork, --nopidfile
// and --print-address) and sets `address` once it listens. Throws with its
// log, and nothing left running, when it dies first.
pid_t StartBusDaemon(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const std::string& log, std::string& address);

// Ends `pid` (if any) and waits for it.
void Stop(pid_t& pid);

}  // namespace testing_support
