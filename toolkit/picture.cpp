/*
 * Draws a bitmap unscaled, optionally leaving out one color.
 */
#include "toolkit/picture.h"

#include <utility>

namespace toolkit {

// The base is initialized first, so the size is read before the bitmap is moved.
Picture::Picture(Form& owner, Point place, Bitmap bitmap, bool transparent)
    : Control(owner, Rect::FromSize(place.X, place.Y, bitmap.Width(), bitmap.Height())),
      bitmap_(std::move(bitmap)), transparent_(transparent) {}

void Picture::Paint(Canvas& canvas) const {
    // An empty bitmap has no bottom-left pixel to take the key color from.
    if (bitmap_.Empty()) return;
    const Point at{Left(), Top()};
    if (transparent_) canvas.DrawKeyed(at, bitmap_, bitmap_.At(0, bitmap_.Height() - 1));
    else canvas.Draw(at, bitmap_);
}

}  // namespace toolkit
