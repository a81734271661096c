#pragma once

#include <optional>
#include <string>

#include "toolkit/backend.h"
#include "toolkit/bitmap.h"

namespace toolkit {

class Application;
class Control;
class Form;

// The tip of the control under the pointer, shown in a small box just below
// the pointer once it has rested on the control for a moment and hidden again
// a while later. Once a tip has been shown, moving straight onto another
// control with a tip shows that one at once; moving onto a place without a
// tip, or pressing a key or a mouse button, ends that state.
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
    // The tip's window lost its pixels (a backend may drop what was presented
    // before the window was mapped).
    void Exposed(WindowId window);

    bool Showing() const { return window_ != 0; }
    const std::string& Text() const { return text_; }
    WindowId Window() const { return window_; }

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
    WindowId window_ = 0;
    std::string text_;
    Bitmap framebuffer_;
};

}  // namespace toolkit
