/*
 * Speaks the Wayland client protocol to inject mouse events into the compositor. The constructor
 * connects, collects the seat and the pointer manager from the registry through Global, and
 * creates one virtual pointer from them. Step and Button each queue one event and end in Flush,
 * which blocks until the compositor has processed it. That wait is what lets a test look at the
 * result of an event right after sending it.
 */
#include "tests/compositor/wlr_virtual_pointer.h"

#include <wayland-client.h>

#include <cstring>
#include <stdexcept>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace compositor {

void WlrVirtualPointer::Global(void* data, wl_registry* registry, unsigned name, const char* interface,
                               unsigned version) {
    auto* self = static_cast<WlrVirtualPointer*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        // A client may not bind a higher version than is offered, so the version is capped at 2:
        // an offer of 1 binds 1, an offer of 3 binds 2.
        self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2));
    }
}

WlrVirtualPointer::WlrVirtualPointer(const std::string& socket, int width, int height)
    : width_(width), height_(height) {
    display_ = wl_display_connect(socket.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot connect to the Wayland socket " + socket);
    registry_ = wl_display_get_registry(display_);
    static constexpr wl_registry_listener listener = {
        .global = &WlrVirtualPointer::Global,
        .global_remove = [](void*, wl_registry*, unsigned) {},
    };
    wl_registry_add_listener(registry_, &listener, this);
    // Globals arrive as events, and this round trip dispatches them; before it, seat_ and manager_
    // are still null.
    wl_display_roundtrip(display_);
    if (manager_ == nullptr) throw std::runtime_error("the compositor offers no zwlr_virtual_pointer_manager_v1");
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
    Flush();
}

WlrVirtualPointer::~WlrVirtualPointer() {
    if (pointer_ != nullptr) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (manager_ != nullptr) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) {
        // Makes sure the compositor has handled the destroy requests above before the connection
        // closes.
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

void WlrVirtualPointer::Step(Point to) {
    // The position is sent relative to the given extents, so (512, 384) of 1024 x 768 is the
    // centre. Coordinates must not be negative, as the casts would make them huge. The time is a
    // plain counter that grows with each event.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, ++time_, static_cast<unsigned>(to.X),
                                            static_cast<unsigned>(to.Y), static_cast<unsigned>(width_),
                                            static_cast<unsigned>(height_));
    Flush();
}

void WlrVirtualPointer::Button(unsigned button, bool down) {
    zwlr_virtual_pointer_v1_button(pointer_, ++time_, button,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    Flush();
}

void WlrVirtualPointer::Flush() {
    // The frame marks the events before it as one complete group.
    zwlr_virtual_pointer_v1_frame(pointer_);
    if (wl_display_roundtrip(display_) < 0) throw std::runtime_error("the Wayland connection broke");
}

}  // namespace compositor
