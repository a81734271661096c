/*
 * Runs a small state machine fed by pointer moves, window activation and clock ticks. Reaching a
 * control with a tip sets a deadline; Tick turns it into a shown tip and later into a hidden one.
 * One deadline_ serves both waits, and phase_ tells which is running.
 */
#include "toolkit/tooltips.h"

#include "toolkit/application.h"
#include "toolkit/config.h"
#include "toolkit/control.h"
#include "toolkit/tip_form.h"

namespace toolkit {

Tooltips::Tooltips(Application& application) : application_(application) {}

Tooltips::~Tooltips() { Hide(); }

void Tooltips::PointerOver(Form& form, Control* control, Point screen) {
    pointer_ = screen;
    // Moves within one control only update the position; they neither restart the wait nor move a
    // tip already up.
    if (control == control_) return;
    Hide();
    form_ = &form;
    control_ = control;
    if (control == nullptr || !control->HasTip()) {
        shownBefore_ = false;
        phase_ = Phase::Idle;
        return;
    }
    // The control stays remembered, so Activated can start the wait without another pointer move.
    if (!application_.IsActive(form)) {
        phase_ = Phase::Idle;
        return;
    }
    if (shownBefore_) {
        Show(application_.Now());
    } else {
        phase_ = Phase::Waiting;
        deadline_ = application_.Now() + config::kTipShowDelay;
    }
}

void Tooltips::Cancel() {
    Hide();
    // With no control remembered, the next move over the same one counts as a new arrival and
    // waits the full delay.
    control_ = nullptr;
    phase_ = Phase::Idle;
    shownBefore_ = false;
}

void Tooltips::Activated(Form& form) {
    if (form_ != &form || control_ == nullptr || !control_->HasTip() || phase_ != Phase::Idle) return;
    phase_ = Phase::Waiting;
    deadline_ = application_.Now() + config::kTipShowDelay;
}

void Tooltips::Deactivated(Form& form) {
    if (form_ == &form) Cancel();
}

void Tooltips::Forget(const Control& control) {
    if (control_ == &control) Cancel();
}

std::optional<TimePoint> Tooltips::Deadline() const {
    if (phase_ == Phase::Waiting || phase_ == Phase::Showing) return deadline_;
    return std::nullopt;
}

void Tooltips::Tick(TimePoint now) {
    if (now < deadline_) return;
    if (phase_ == Phase::Waiting) {
        if (form_ != nullptr && application_.IsActive(*form_)) Show(now);
        else phase_ = Phase::Idle;
    } else if (phase_ == Phase::Showing) {
        // A tip that timed out stays away while the pointer stays on its control.
        Hide();
        // Unlike Idle, this phase keeps Activated from starting another wait for the same control.
        phase_ = Phase::Expired;
    }
}

std::string Tooltips::Text() const { return tip_ ? tip_->Text.Caption() : std::string(); }

WindowId Tooltips::Window() const { return tip_ ? tip_->Id() : 0; }

void Tooltips::Show(TimePoint now) {
    // Drops the old tip before building the next, so two never exist together.
    Hide();
    tip_ = std::make_unique<TipForm>(application_, *form_, Point{pointer_.X, pointer_.Y + config::kTipOffsetY},
                                     control_->Hint);
    tip_->Show();
    phase_ = Phase::Showing;
    deadline_ = now + config::kTipHideDelay;
    shownBefore_ = true;
}

void Tooltips::Hide() { tip_.reset(); }

}  // namespace toolkit
