// One Vespra per user and X screen, as ICCCM managers do it: the running one
// owns a selection named for the screen and the user, through a small unmapped
// window of its own. A later start finds the owner, asks it by a client message
// to show its window, and ends. The server drops the selection with its
// owner's connection, so a crashed instance never blocks the next start.
#pragma once

#include <X11/Xlib.h>

namespace toolkit::x11 {

class SoleInstance {
public:
    SoleInstance(Display* display, int screen);
    ~SoleInstance();
    SoleInstance(const SoleInstance&) = delete;
    SoleInstance& operator=(const SoleInstance&) = delete;

    // True when this process now owns the selection; false when another
    // instance does, which has been asked to show itself.
    bool Claim();
    // Whether `event` is a later start's request to show.
    bool IsShowRequest(const XEvent& event) const;

private:
    Time ServerTime();

    Display* display_;
    Atom selection_;
    Atom showMessage_;
    ::Window window_ = None;
};

}  // namespace toolkit::x11
