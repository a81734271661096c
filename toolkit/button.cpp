/*
 * Holds what captioned buttons share: DownChanged records whether the button is held and asks for
 * a repaint, and PaintCaption reads that state to shift the text.
 */
#include "toolkit/button.h"

#include <utility>

namespace toolkit {

Button::Button(Form& owner, Rect bounds, std::string caption, Font font)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)) {}

void Button::DownChanged(bool down) {
    // The form repeats the state on moves during a press, so only a change repaints.
    if (down == down_) return;
    down_ = down;
    Invalidate();
}

std::optional<AccessibleDescription> Button::Describe() const {
    AccessibleDescription description;
    description.Role = platform::AccessibleRole::PushButton;
    description.Name = caption_;
    description.Pressable = static_cast<bool>(OnClick);
    return description;
}

void Button::PaintCaption(Canvas& canvas) const {
    const int shift = down_ ? 1 : 0;
    canvas.DrawText(BoundsRect(), caption_, font_, Alignment::Center, VerticalPlacement::Center, {shift, shift});
}

}  // namespace toolkit
