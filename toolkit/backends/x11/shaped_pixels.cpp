/*
 * Copies a window rectangle row by row, setting full alpha inside the shape and zeroing whole
 * pixels outside it.
 */
#include "toolkit/backends/x11/shaped_pixels.h"

#include <algorithm>

namespace toolkit::x11 {

namespace {

constexpr Pixel kOpaque = 0xFF000000u;

}  // namespace

void CopyShaped(const Bitmap& pixels, platform::Point at, const platform::Region* shape, platform::Rect area, Pixel* out) {
    const int width = area.Width();
    for (int y = area.Top; y < area.Bottom; ++y, out += width) {
        // With at.X 10 and area.Left 14, the row starts at source column 4.
        const Pixel* source = pixels.Row(y - at.Y) + (area.Left - at.X);
        if (shape == nullptr) {
            for (int x = 0; x < width; ++x) out[x] = source[x] | kOpaque;
            continue;
        }
        // Cleared first, so gaps between spans and rows outside the shape stay transparent.
        std::fill(out, out + width, Pixel{0});
        const int row = y - shape->Top();
        if (row < 0 || row >= static_cast<int>(shape->Rows().size())) continue;
        for (const platform::Span& span : shape->Rows()[static_cast<std::size_t>(row)]) {
            // Clipping keeps a span wider than the area inside this row.
            const int left = std::max(span.Left, area.Left);
            const int right = std::min(span.Right, area.Right);
            for (int x = left; x < right; ++x) out[x - area.Left] = source[x - area.Left] | kOpaque;
        }
    }
}

}  // namespace toolkit::x11
