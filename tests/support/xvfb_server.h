// A private X server for tests: Xvfb on a display number it picks itself,
// exported as DISPLAY for this process while the fixture lives. Several tests
// (and several test processes) can each have their own at once.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class XvfbServer {
public:
    // Starts Xvfb with one screen of the given size and 24-bit depth, and
    // `options` after its own, and waits until it accepts connections. Throws
    // std::runtime_error when it cannot.
    explicit XvfbServer(int width = 1024, int height = 768, const std::vector<std::string>& options = {});
    // Stops the server (if Stop has not) and restores the previous DISPLAY.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", as DISPLAY holds it.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

    // Ends the server now, as a crashed or closed display would end. DISPLAY
    // keeps pointing at it.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::optional<std::string> previousDisplay_;
};

}  // namespace testing_support
