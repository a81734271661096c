/*
 * Builds glides and clicks from the single motion and button events that a subclass supplies
 * through Step and Button.
 */
#include "tests/compositor/pointer_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace compositor {

void PointerDevice::GlideTo(Point target) {
    const int dx = target.X - position_.X;
    const int dy = target.Y - position_.Y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const Point from = position_;
    for (int i = 1; i <= steps; ++i) {
        // Reckoned from the start, so rounding never accumulates: for dx 4 and dy 2, y advances by
        // 0, 1, 1, 2.
        position_ = {from.X + dx * i / steps, from.Y + dy * i / steps};
        Step(position_);
        // Xwayland turns each compositor motion into X motion; let it keep up.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PointerDevice::Click(unsigned button) {
    Button(button, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Button(button, false);
}

}  // namespace compositor
