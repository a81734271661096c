#include "box_icons.h"

#include "color.h"

namespace generator {

namespace {

constexpr int kSize = 32;

void Fill(toolkit::Bitmap& bitmap, int left, int top, int right, int bottom, toolkit::Pixel pixel) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) bitmap.Set(x, y, pixel);
}

}  // namespace

toolkit::Bitmap DrawInformationIcon() {
    // Hard edges: a soft one would blend into the key colour that is left out.
    toolkit::Bitmap icon(kSize, kSize, kKeyPixel);
    const double centre = kSize / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            if (dx * dx + dy * dy <= centre * centre) icon.Set(x, y, toolkit::Rgb(0x00, 0x67, 0xC0));
        }
    const toolkit::Pixel white = toolkit::Rgb(0xFF, 0xFF, 0xFF);
    Fill(icon, 14, 6, 18, 10, white);   // the dot
    Fill(icon, 12, 12, 18, 14, white);  // the stem's cap
    Fill(icon, 14, 12, 18, 24, white);  // the stem
    Fill(icon, 12, 24, 20, 26, white);  // its foot
    return icon;
}

}  // namespace generator
