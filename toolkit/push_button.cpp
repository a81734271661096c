/*
 * Adds keyboard clicks and a framed face to Button.
 */
#include "toolkit/push_button.h"

#include "toolkit/application.h"
#include "toolkit/form.h"

namespace toolkit {

bool PushButton::KeyPressed(Key key, ShiftState) {
    if (key != Key::Enter && key != Key::Escape && key != Key::Space) return false;
    // The key counts as handled even when no OnClick is set.
    if (OnClick) Owner().App().Dispatch([this] { OnClick(*this); });
    return true;
}

void PushButton::Paint(Canvas& canvas) const {
    const Rect box = BoundsRect();
    const Pixel light = ColorToPixel(clBtnHighlight);
    const Pixel shadow = ColorToPixel(clBtnShadow);
    // The fill comes first, since it would cover the frame and caption.
    canvas.FillRect(box, ColorToPixel(clBtnFace));
    // Swapping the two edge colors turns raised into sunken.
    canvas.Frame(box, Down() ? shadow : light, Down() ? light : shadow);
    PaintCaption(canvas);
}

}  // namespace toolkit
