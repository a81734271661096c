#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/backend.h"

namespace toolkit {

class Application;
class Control;
class Form;
class TipForm;

// When the tip of the control under the pointer shows: in a tip form just
// below the pointer once it has rested on the control for a moment, hidden
// again a while later, and only while the control's form is active. Once a
// tip has been shown, moving straight onto another control with a tip shows
// that one at once; moving onto a place without a tip, or pressing a key or
// a mouse button, ends that state.
class Tooltips {
public:
    explicit Tooltips(Application& application);
    ~Tooltips();
    Tooltips(const Tooltips&) = delete;
    Tooltips& operator=(const Tooltips&) = delete;

    void PointerOver(Form& form, Control* control, Point screen);
    void Cancel();
    // The form became active: a control with a tip under the pointer may show it now.
    void Activated(Form& form);
    // Tips show only for the active window.
    void Deactivated(Form& form);
    void Forget(const Control& control);
    std::optional<TimePoint> Deadline() const;
    void Tick(TimePoint now);

    bool Showing() const { return tip_ != nullptr; }
    std::string Text() const;
    WindowId Window() const;

private:
    enum class Phase { Idle, Waiting, Showing, Expired };

    void Show(TimePoint now);
    void Hide();

    Application& application_;
    Form* form_ = nullptr;
    Control* control_ = nullptr;
    Point pointer_;
    Phase phase_ = Phase::Idle;
    TimePoint deadline_{};
    bool shownBefore_ = false;
    std::unique_ptr<TipForm> tip_;
};

}  // namespace toolkit
