#include "toolkit/control.h"

#include "toolkit/form.h"

namespace toolkit {

Control::Control(Form& owner, Rect bounds) : owner_(owner), bounds_(bounds) { owner_.Register(*this); }

Control::~Control() { owner_.Unregister(*this); }

void Control::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Invalidate();
}

void Control::SetMouseCapture(bool capture) { owner_.CaptureFor(*this, capture); }

void Control::Invalidate() { owner_.Invalidate(bounds_); }

void Control::Invalidate(Rect area) { owner_.Invalidate(area); }

}  // namespace toolkit
