/*
 * Draws a flat button from two states the form reports, hot and down.
 */
#include "toolkit/flat_button.h"

namespace toolkit {

void FlatButton::HotChanged(bool hot) {
    if (hot == hot_) return;
    hot_ = hot;
    Invalidate();
}

void FlatButton::Paint(Canvas& canvas) const {
    const Rect box = BoundsRect();
    const Pixel light = ColorToPixel(clBtnHighlight);
    const Pixel shadow = ColorToPixel(clBtnShadow);
    // Held wins over hot; swapping the two colours makes the edge look sunken.
    if (Down()) canvas.Frame(box, shadow, light);
    else if (hot_) canvas.Frame(box, light, shadow);
    PaintCaption(canvas);
}

}  // namespace toolkit
