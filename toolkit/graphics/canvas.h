// Drawing into a bitmap, everything clipped to one rectangle: the dirty area
// being repainted. The bitmap may hold only part of the surface, from
// `origin` on, so that a band of it is painted in a small buffer. Callers
// speak design units; the canvas maps them to the device pixels of its scale,
// resampling pictures and sizing text to match.
#pragma once

#include <string_view>

#include "platform/geometry.h"
#include "toolkit/graphics/bitmap.h"
#include "toolkit/text/font.h"
#include "toolkit/graphics/scale.h"
#include "toolkit/text/text_layout.h"

namespace toolkit {

using platform::Point;
using platform::Rect;

class FontCache;

class Canvas {
public:
    // `clip` and `origin`, the device pixel of target's top-left corner, are in device pixels.
    Canvas(Bitmap& target, Rect clip, FontCache& fonts, Scale scale = Scale(), Point origin = {});

    Rect Clip() const { return clip_; }
    const Scale& Scaling() const { return scale_; }
    void FillRect(Rect area, Pixel color);
    void Draw(Point at, const Bitmap& picture);
    // Leaves out the pixels of `key`.
    void DrawKeyed(Point at, const Bitmap& picture, Pixel key);
    // One-pixel frame: `topLeft` on the top and left edges, `bottomRight` on the others.
    void Frame(Rect area, Pixel topLeft, Pixel bottomRight);
    // Text laid out in `box`, moved by `shift` and clipped to `box`.
    void DrawText(Rect box, std::string_view utf8, const Font& font, Alignment alignment,
                  VerticalPlacement placement = VerticalPlacement::Top, Point shift = {});
    void FillEllipse(Rect box, Pixel color);

private:
    void FillDevice(Rect area, Pixel color);
    // Bilinear resampling; pixels of `key`, when given, count as transparent.
    void DrawResampled(Point at, const Bitmap& picture, const Pixel* key);
    // The target's pixel at device (x, y), which lies inside the clip.
    Pixel* At(int x, int y) { return target_.Row(y - origin_.Y) + (x - origin_.X); }

    Bitmap& target_;
    Point origin_;
    Rect clip_;
    FontCache& fonts_;
    Scale scale_;
};

}  // namespace toolkit
