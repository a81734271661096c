#include "toolkit/flat_button.h"

#include <utility>

namespace toolkit {

FlatButton::FlatButton(Form& owner, Rect bounds, std::string caption, Font font)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)) {}

void FlatButton::HotChanged(bool hot) {
    if (hot == hot_) return;
    hot_ = hot;
    Invalidate();
}

void FlatButton::DownChanged(bool down) {
    if (down == down_) return;
    down_ = down;
    Invalidate();
}

void FlatButton::Paint(Canvas& canvas) const {
    const Rect box = BoundsRect();
    const Pixel light = ColorToPixel(clBtnHighlight);
    const Pixel shadow = ColorToPixel(clBtnShadow);
    if (down_) canvas.Frame(box, shadow, light);
    else if (hot_) canvas.Frame(box, light, shadow);
    const int shift = down_ ? 1 : 0;
    canvas.DrawText(box, caption_, font_, Alignment::Center, VerticalPlacement::Center, {shift, shift});
}

}  // namespace toolkit
