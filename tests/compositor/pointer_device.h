// A pointer the compositor itself believes in: motion and buttons enter the
// compositor as a mouse's would, so it decides which surface gets them, as it
// does for a user. Moves go in small steps: a long jump onto another window can
// make Xwayland misplace the next press.
#pragma once

#include "platform/geometry.h"

namespace compositor {

using platform::Point;

// Linux input event codes, which both the Wayland and the mutter interfaces take.
constexpr unsigned kLeftButton = 0x110;
constexpr unsigned kRightButton = 0x111;

class PointerDevice {
public:
    virtual ~PointerDevice() = default;

    // Moves to `target` on the screen, one pixel at a time along the longer axis.
    void GlideTo(Point target);
    void Click(unsigned button = kLeftButton);
    virtual void Button(unsigned button, bool down) = 0;
    Point Position() const { return position_; }

protected:
    // One motion event to `to`, seen by the compositor before this returns.
    virtual void Step(Point to) = 0;
    Point position_{0, 0};
};

}  // namespace compositor
