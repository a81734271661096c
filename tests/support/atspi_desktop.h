// A private accessibility stack, as a desktop runs it: a session bus of its
// own (dbus-daemon), at-spi2-core's bus launcher on it with the accessibility
// bus and the registry it starts, and pyatspi clients run against it. Settings
// stay in memory and sockets in a directory of the test's own; every process
// is stopped by its PID (the registry ends with the session bus).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct sd_bus;

namespace testing_support {

class AtspiDesktop {
public:
    // Starts the session bus and the launcher, with assistive technology on
    // or off; throws std::runtime_error when they cannot start.
    explicit AtspiDesktop(bool enabled);
    ~AtspiDesktop();
    AtspiDesktop(const AtspiDesktop&) = delete;
    AtspiDesktop& operator=(const AtspiDesktop&) = delete;

    const std::string& SessionAddress() const { return address_; }
    // The variables a program on this desktop needs (the session bus, the
    // runtime directory, settings in memory), NAME=value.
    std::vector<std::string> Environment() const;
    // What a screen reader does on starting, or ending.
    void SetEnabled(bool enabled);

    // Runs tests/support/atspi_client.py with `arguments` as a child on this
    // desktop; its output goes to a file read by ClientOutput.
    pid_t StartClient(const std::vector<std::string>& arguments);
    std::string ClientOutput() const;

private:
    std::string directory_;
    std::string address_;
    pid_t busPid_ = -1;
    pid_t launcherPid_ = -1;
    sd_bus* connection_ = nullptr;
};

}  // namespace testing_support
