// The X side of a compositor journey: a plain window of the test's own that
// fills the screen below Vespra, and the real program started on the
// compositor's Xwayland with a private system bus and configuration directory.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/compositor/child_process.h"
#include "tests/support/mock_logind.h"
#include "tests/x11/x11_test_support.h"

namespace compositor {

class XwaylandClient {
public:
    // Points DISPLAY (and XAUTHORITY, when given) of this process at the server.
    XwaylandClient(const std::string& display, const std::string& xauthority);
    ~XwaylandClient();
    XwaylandClient(const XwaylandClient&) = delete;
    XwaylandClient& operator=(const XwaylandClient&) = delete;

    // A red window titled "below", as large as the screen, listening for presses.
    void ShowBelow(int width, int height);
    static constexpr unsigned long kBelowColor = 0xFF0000;
    // Whether a button press reached the "below" window since the last call.
    bool BelowWasPressed();

    void LaunchVespra();
    ::Window Main() const { return main_; }
    XWindowAttributes Attributes() const;
    platform::Point Origin() const { return probe_->Origin(main_); }
    x11test::Probe& Probe() { return *probe_; }

private:
    std::optional<std::string> previousDisplay_;
    std::optional<std::string> previousAuthority_;
    std::unique_ptr<x11test::Probe> probe_;
    ::Window below_ = None;
    testing_support::MockLogind logind_;
    std::filesystem::path configDir_;
    ChildProcess vespra_;
    ::Window main_ = None;
};

}  // namespace compositor
