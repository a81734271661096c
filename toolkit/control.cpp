/*
 * Ties a control to its form: the constructor registers it, the destructor takes it off again, and
 * repaints and pointer capture are asked of that form. Press replays for a key or a screen reader
 * what the pointer would do, once Showing has said the control is on view.
 */
#include "toolkit/control.h"

#include "toolkit/application.h"
#include "toolkit/form.h"

namespace toolkit {

Control::Control(Form& owner, Rect bounds) : owner_(owner), bounds_(bounds) { owner_.Register(*this); }

Control::~Control() { owner_.Unregister(*this); }

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Hiding needs the repaint too, since what lies beneath must fill the place.
    Invalidate();
}

void Control::SetMouseCapture(bool capture) { owner_.CaptureForHandler(*this, capture); }

bool Control::Showing() const {
    const bool shown = visible_ || (Twin != nullptr && Twin->Visible());
    if (!shown || !owner_.Visible()) return false;
    const platform::Region* shape = owner_.Shape();
    // This tests the shape's bounding box, not its exact outline.
    return shape == nullptr || !shape->Bounds().Intersect(bounds_).Empty();
}

bool Control::Press() {
    if (!Showing()) return false;
    Application& application = owner_.App();
    // The twin's handler may change visible_, so it is read afresh for the click below.
    if (!visible_ && Twin != nullptr && Twin->OnMouseMove) {
        application.Dispatch([&] { Twin->OnMouseMove(*Twin, 0, Twin->Width() / 2, Twin->Height() / 2); });
    }
    // As under the pointer, the click lands only if the move lit this one.
    if (visible_ && OnClick) application.Dispatch([&] { OnClick(*this); });
    return true;
}

std::optional<AccessibleDescription> Control::Describe() const {
    if (!OnClick || Hint.empty()) return std::nullopt;
    AccessibleDescription description;
    description.Role = platform::AccessibleRole::PushButton;
    description.Name = Hint;
    description.Pressable = true;
    return description;
}

void Control::Invalidate() { owner_.Invalidate(bounds_); }

void Control::Invalidate(Rect area) { owner_.Invalidate(area); }

}  // namespace toolkit
