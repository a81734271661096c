// The base of all windowless controls. A control lives on a form, which owns
// the native window, routes the pointer to the topmost visible control and
// paints the controls in creation order.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "toolkit/accessible_description.h"
#include "toolkit/backend.h"
#include "toolkit/graphics/canvas.h"

namespace toolkit {

class Form;

class Control {
public:
    Control(Form& owner, Rect bounds);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& Owner() const { return owner_; }
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    Rect BoundsRect() const { return bounds_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // Takes the pointer for this control until the button being pressed now
    // (or, outside a press, the left button) is released.
    void SetMouseCapture(bool capture);

    void Invalidate();
    bool HasTip() const { return ShowHint && !Hint.empty(); }

    // Does what a click does, as a key or a screen reader asks: a lit
    // picture hidden behind its twin is first lit as the pointer arriving
    // lights it. False, doing nothing, when the control is not showing.
    bool Press();
    // Visible on a visible form and inside its shape; a hidden control whose
    // twin shows in its place counts as showing.
    bool Showing() const;

    int Tag = 0;
    std::string Hint;
    bool ShowHint = false;
    // The control shown in this one's place while it is hidden: the unlit
    // picture of a lit one. A screen reader sees the pair as one button.
    Control* Twin = nullptr;
    // Tells a screen reader nothing (the colons between the time fields).
    bool Decorative = false;
    // Whether a click would do anything now (unset: always). A screen reader
    // reads the control as unavailable while it says no.
    std::function<bool()> Offered;

    std::function<void(Control& sender)> OnClick;
    std::function<void(Control& sender, MouseButton button, ShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(Control& sender, MouseButton button, ShiftState shift, int x, int y)> OnMouseUp;
    std::function<void(Control& sender, ShiftState shift, int x, int y)> OnMouseMove;

protected:
    // Part of the form, in its coordinates, to be painted anew.
    void Invalidate(Rect area);

private:
    friend class Form;
    friend class AccessibleTree;

    // What a screen reader is told; nothing keeps the control out of the
    // tree. A control with a tip and a click is a push button named by its tip.
    virtual std::optional<AccessibleDescription> Describe() const;

    // The form's side.
    virtual void Paint(Canvas& canvas) const = 0;
    // Covers every pixel of its rectangle, so nothing beneath needs painting.
    virtual bool Opaque() const { return false; }
    // Flat buttons click on the second press of a double click too.
    virtual bool ClicksOnDoublePress() const { return false; }
    // The pointer came onto the control or left it.
    virtual void HotChanged(bool /*hot*/) {}
    // The left button holds the control with the pointer on it, or no longer
    // does; the other buttons press nothing.
    virtual void DownChanged(bool /*down*/) {}
    // A key pressed while the form is active; true when the control took it.
    virtual bool KeyPressed(Key /*key*/, ShiftState /*shift*/) { return false; }

    Form& owner_;
    Rect bounds_;
    bool visible_ = true;
};

}  // namespace toolkit
