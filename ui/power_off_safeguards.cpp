#include "ui/power_off_safeguards.h"

namespace ui {

namespace {

constexpr std::chrono::milliseconds kAtOnce{0};
// Past zero a warning left behind by a program that died soon goes too.
constexpr std::chrono::seconds kWarningLifetime{kWarningSecondsLeft + 5};

// Our own addition to the program, so unlike its tooltips it speaks the
// user's language: these English source texts are translated where the
// warning is shown (po/).
platform::WarningText Warning() {
    return {"Vespra", "The computer will power off in 1 minute", "Show", "Cancel power-off", kWarningLifetime};
}

}  // namespace

PowerOffSafeguards::PowerOffSafeguards(toolkit::Application& application, platform::SleepBlock& sleep,
                                       platform::PowerOffWarning& warning)
    : application_(application), sleep_(sleep), warning_(warning), holdSoon_(application, kAtOnce, false) {
    holdSoon_.OnTimer = [this](toolkit::Timer&) {
        holdSoon_.SetEnabled(false);
        sleep_.Hold();
    };
    warning_.OnChoice = [this](platform::WarningChoice choice) { Chosen(choice); };
    application_.Watch(sleep_);
    application_.Watch(warning_);
}

PowerOffSafeguards::~PowerOffSafeguards() {
    Stopped();
    warning_.OnChoice = nullptr;
    application_.Unwatch(warning_);
    application_.Unwatch(sleep_);
}

void PowerOffSafeguards::Counting() { holdSoon_.SetEnabled(true); }

void PowerOffSafeguards::Ticked(std::int32_t secondsLeft) {
    if (secondsLeft == kWarningSecondsLeft) warning_.Show(Warning());
}

void PowerOffSafeguards::Due() { warning_.Withdraw(); }

void PowerOffSafeguards::Stopped() {
    holdSoon_.SetEnabled(false);
    warning_.Withdraw();
    sleep_.Release();
}

void PowerOffSafeguards::Chosen(platform::WarningChoice choice) {
    const std::function<void()>& handler = choice == platform::WarningChoice::Show ? OnShow : OnCancel;
    if (handler) application_.Dispatch(handler);
}

}  // namespace ui
