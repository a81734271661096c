/*
 * Holds a due time that exists only while the timer is enabled, and moves it forward whenever a
 * tick is taken.
 */
#include "toolkit/timer.h"

#include "toolkit/application.h"

namespace toolkit {

Timer::Timer(Application& application, std::chrono::milliseconds interval, bool enabled)
    : application_(application), interval_(interval) {
    application_.RegisterTimer(Badge<Timer>{}, *this);
    SetEnabled(enabled);
}

Timer::~Timer() { application_.UnregisterTimer(Badge<Timer>{}, *this); }

void Timer::SetEnabled(bool enabled) {
    if (enabled == Enabled()) return;
    if (enabled) due_ = application_.Now() + interval_;
    else due_.reset();
}

bool Timer::TakeTick(TimePoint now) {
    if (!due_ || now < *due_) return false;
    // With a 100 ms interval due at 1000, a call at 1030 sets 1100, but one at 1150 sets 1250.
    if (now - *due_ >= interval_) due_ = now + interval_;
    else *due_ += interval_;
    return true;
}

}  // namespace toolkit
