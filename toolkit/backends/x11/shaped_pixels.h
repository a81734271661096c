// Pixels for a window with an alpha channel: what lies inside the shape is
// opaque, what lies outside fully transparent (and black, as premultiplied
// alpha wants), so a compositor that ignores X shapes shows the same window.
#pragma once

#include "platform/geometry.h"
#include "platform/region.h"
#include "toolkit/graphics/bitmap.h"

namespace toolkit::x11 {

// Writes `area` of `framebuffer` row by row into `out`, area.Width() pixels a
// row, as 0xAARRGGBB. A null shape is the whole window.
void CopyShaped(const Bitmap& framebuffer, const platform::Region* shape, platform::Rect area, Pixel* out);

}  // namespace toolkit::x11
