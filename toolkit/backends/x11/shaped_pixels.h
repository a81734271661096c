// Pixels for a window with an alpha channel: what lies inside the shape is
// opaque, what lies outside fully transparent (and black, as premultiplied
// alpha wants), so a compositor that ignores X shapes shows the same window.
#pragma once

#include "platform/geometry.h"
#include "platform/region.h"
#include "toolkit/graphics/bitmap.h"

namespace toolkit::x11 {

// Writes `area` of the window row by row into `out`, area.Width() pixels a
// row, as 0xAARRGGBB. `pixels` hold the window's from `at` on and cover
// `area`. A null shape is the whole window.
void CopyShaped(const Bitmap& pixels, platform::Point at, const platform::Region* shape, platform::Rect area, Pixel* out);

}  // namespace toolkit::x11
