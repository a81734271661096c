#include "toolkit/push_button.h"

#include <utility>

#include "toolkit/application.h"
#include "toolkit/form.h"

namespace toolkit {

PushButton::PushButton(Form& owner, Rect bounds, std::string caption, Font font)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)) {}

void PushButton::DownChanged(bool down) {
    if (down == down_) return;
    down_ = down;
    Invalidate();
}

bool PushButton::KeyPressed(Key key) {
    if (key != Key::Enter && key != Key::Escape && key != Key::Space) return false;
    if (OnClick) Owner().App().Dispatch([this] { OnClick(*this); });
    return true;
}

void PushButton::Paint(Canvas& canvas) const {
    const Rect box = BoundsRect();
    const Pixel light = ColorToPixel(clBtnHighlight);
    const Pixel shadow = ColorToPixel(clBtnShadow);
    canvas.FillRect(box, ColorToPixel(clBtnFace));
    canvas.Frame(box, down_ ? shadow : light, down_ ? light : shadow);
    const int shift = down_ ? 1 : 0;
    canvas.DrawText(box, caption_, font_, Alignment::Center, VerticalPlacement::Center, {shift, shift});
}

}  // namespace toolkit
