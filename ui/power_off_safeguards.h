// What keeps the user in control of a running countdown, decided here once
// for every system: the machine stays awake while the countdown runs, and a
// warning comes on the tick that leaves a minute. Both end when the countdown
// stops (edit mode, the request) and with the program.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/power_off_warning.h"
#include "platform/sleep_block.h"
#include "toolkit/application.h"
#include "toolkit/timer.h"

namespace ui {

// The seconds left on the tick that warns.
constexpr std::int32_t kWarningSecondsLeft = 60;

class PowerOffSafeguards {
public:
    PowerOffSafeguards(toolkit::Application& application, platform::SleepBlock& sleep,
                       platform::PowerOffWarning& warning);
    ~PowerOffSafeguards();
    PowerOffSafeguards(const PowerOffSafeguards&) = delete;
    PowerOffSafeguards& operator=(const PowerOffSafeguards&) = delete;

    // The user's choices on the warning, run through the dispatch point.
    std::function<void()> OnShow;
    std::function<void()> OnCancel;

    // The countdown runs from now; the block is taken in the next round of
    // the event loop, so that a window being shown is on screen first.
    void Counting();
    // A tick has left `secondsLeft`.
    void Ticked(std::int32_t secondsLeft);
    // Zero is reached: the warning goes before the request, so its
    // connection is closed when the request needs a descriptor.
    void Due();
    // The countdown no longer runs: paused, or the request is made.
    void Stopped();

private:
    void Chosen(platform::WarningChoice choice);

    toolkit::Application& application_;
    platform::SleepBlock& sleep_;
    platform::PowerOffWarning& warning_;
    toolkit::Timer holdSoon_;
};

}  // namespace ui
