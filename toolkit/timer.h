#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "toolkit/backend.h"

namespace toolkit {

class Application;

// Calls OnTimer every Interval while enabled. Tick k is due at the moment it
// was enabled plus k intervals, so ticks do not drift by the cost of each one;
// after a stall longer than an interval the schedule starts afresh from now,
// with one tick and no burst of catch-up ticks.
class Timer {
public:
    Timer(Application& application, std::chrono::milliseconds interval, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return due_.has_value(); }
    // Enabling a disabled timer starts a full interval.
    void SetEnabled(bool enabled);

    std::function<void(Timer& sender)> OnTimer;

private:
    friend class Application;

    // The application's side.
    std::optional<TimePoint> Due() const { return due_; }
    // Reschedules and reports whether a tick is due at `now`.
    bool TakeTick(TimePoint now);

    Application& application_;
    std::chrono::milliseconds interval_;
    std::optional<TimePoint> due_;
};

}  // namespace toolkit
