// sway in headless mode with Xwayland, started and ended by the test. sway
// refuses to run as root, so a root test runs it as 'nobody' and lets its own
// user into the Xwayland server with xhost. Screenshots come from grim, where
// sway put a window from `swaymsg -t get_tree`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/geometry.h"
#include "tests/compositor/child_process.h"
#include "tests/compositor/wlr_virtual_pointer.h"
#include "toolkit/graphics/bitmap.h"

namespace compositor {

struct SwayWindow {
    platform::Rect Rect;  // where sway shows it, in screen pixels
    bool Focused = false;
    bool Floating = false;
};

class SwaySession {
public:
    // Throws std::runtime_error saying what failed when sway or its Xwayland
    // does not come up.
    SwaySession(int width, int height);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // DISPLAY of sway's Xwayland.
    const std::string& XDisplay() const { return xDisplay_; }
    PointerDevice& Pointer() { return *pointer_; }
    // The window with this title, if sway shows one.
    std::optional<SwayWindow> Find(const std::string& title) const;
    toolkit::Bitmap Screenshot(platform::Rect area) const;

private:
    std::string RuntimeEntry(const std::string& prefix, const std::string& suffix) const;
    std::string WaylandSocket() const;
    std::vector<std::string> ClientEnvironment() const;

    std::filesystem::path runtimeDir_;
    ChildProcess sway_;
    std::string xDisplay_;
    std::unique_ptr<WlrVirtualPointer> pointer_;
};

}  // namespace compositor
