#pragma once

#include <span>
#include <string_view>

#include "toolkit/graphics/bitmap.h"
#include "toolkit/control.h"

namespace toolkit {

// A picture at its natural size. A transparent picture leaves out the pixels
// of its bitmap's bottom-left color but still takes the pointer over its
// whole rectangle.
class Picture : public Control {
public:
    Picture(Form& owner, Point place, Bitmap bitmap, bool transparent);

    const Bitmap& Image() const { return bitmap_; }

private:
    void Paint(Canvas& canvas) const override;
    bool Opaque() const override { return !transparent_ && !bitmap_.Empty(); }

    Bitmap bitmap_;
    bool transparent_;
};

}  // namespace toolkit
