// A pointer made through the wlroots virtual pointer protocol, for sway. One
// device lives as long as this object: sway 1.7 can crash when its last
// pointer device goes while the pointer is over an Xwayland window.
#pragma once

#include <string>

#include "tests/compositor/pointer_device.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace compositor {

class WlrVirtualPointer final : public PointerDevice {
public:
    // `socket` is the compositor's Wayland socket, a full path; the screen is
    // `width` x `height` pixels. Throws std::runtime_error when it cannot.
    WlrVirtualPointer(const std::string& socket, int width, int height);
    ~WlrVirtualPointer() override;
    WlrVirtualPointer(const WlrVirtualPointer&) = delete;
    WlrVirtualPointer& operator=(const WlrVirtualPointer&) = delete;

    void Button(unsigned button, bool down) override;

private:
    void Step(Point to) override;
    void Flush();
    static void Global(void* self, wl_registry* registry, unsigned name, const char* interface, unsigned version);

    int width_;
    int height_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    unsigned time_ = 0;
};

}  // namespace compositor
