#include "icon_drawing.h"

#include <algorithm>
#include <cmath>

#include "colour.h"

namespace generator {
namespace {

constexpr double kGrid = 32.0;
constexpr Colour kField = Hex(0x0033FF);
constexpr Colour kWhite = Hex(0xFFFFFF);
constexpr Colour kCyan = Hex(0x00FFFF);
constexpr Colour kBlack = Hex(0x000000);

// Inside a rectangle with rounded corners of radius r.
bool InRoundRect(double x, double y, double left, double top, double right, double bottom, double r) {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const double cx = std::clamp(x, left + r, right - r);
    const double cy = std::clamp(y, top + r, bottom - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Within `half` of the segment from (x1, y1) to (x2, y2).
bool NearSegment(double x, double y, double x1, double y1, double x2, double y2, double half) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double px = x1 + t * dx - x, py = y1 + t * dy - y;
    return px * px + py * py <= half * half;
}

struct Sample {
    Colour colour;
    bool opaque;
};

// A round button of the window: black rim, cyan face, black glyph.
template <class Glyph>
Colour Button(double x, double y, double cx, double cy, double rx, double ry, Glyph glyph) {
    if (!InEllipse(x, y, cx, cy, rx - 1.0, ry - 1.0)) return kBlack;
    return glyph(x, y) ? kBlack : kCyan;
}

// The point (x, y) of the grid, where the pixel art's pixel (i, j) covers
// [i, i + 1) x [j, j + 1).
Sample At(double x, double y) {
    if (!InRoundRect(x, y, 0, 0, kGrid, kGrid, 3.0)) return {kBlack, false};
    // The glow frame: white dashes two long, two apart, one in from the edge.
    for (int k = 0; k < 7; ++k) {
        const double from = 3 + 4 * k, to = from + 2;
        const bool alongTop = y >= 1 && y < 2, alongBottom = y >= 30 && y < 31;
        const bool alongLeft = x >= 1 && x < 2, alongRight = x >= 30 && x < 31;
        if (((alongTop || alongBottom) && x >= from && x < to) || ((alongLeft || alongRight) && y >= from && y < to))
            return {kWhite, true};
    }
    // NEW at the upper left, background mode and close at the upper right.
    if (InEllipse(x, y, 8.5, 6.5, 5.5, 3.5)) return {InEllipse(x, y, 8.5, 6.5, 4.5, 2.5) ? kCyan : kBlack, true};
    if (InEllipse(x, y, 18.5, 6.5, 3.5, 3.5))
        return {Button(x, y, 18.5, 6.5, 3.5, 3.5, [](double u, double v) { return u >= 17 && u < 20 && v >= 7 && v < 8; }),
                true};
    if (InEllipse(x, y, 26.5, 6.5, 3.5, 3.5))
        return {Button(x, y, 26.5, 6.5, 3.5, 3.5,
                       [](double u, double v) {
                           return NearSegment(u, v, 25.2, 5.2, 27.8, 7.8, 0.5) ||
                                  NearSegment(u, v, 27.8, 5.2, 25.2, 7.8, 0.5);
                       }),
                true};
    // The clock: three pairs of zeros, each a ring one unit thick.
    for (int pair = 0; pair < 3; ++pair)
        for (int digit = 0; digit < 2; ++digit) {
            const double left = 4 + pair * 9 + digit * 4;
            if (InRoundRect(x, y, left, 15, left + 3, 22, 1.2) && !InRoundRect(x, y, left + 1, 16, left + 2, 21, 0.4))
                return {kCyan, true};
        }
    return {kField, true};
}

}  // namespace

RgbaImage DrawIconAt(int size) {
    // Eight by eight samples a pixel: edges get 65 levels of coverage.
    constexpr int kSamples = 8;
    RgbaImage image;
    image.size = size;
    image.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double unit = kGrid / size;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            Colour sum{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Sample s = At((px + (sx + 0.5) / kSamples) * unit, (py + (sy + 0.5) / kSamples) * unit);
                    if (!s.opaque) continue;
                    sum = {sum.r + s.colour.r, sum.g + s.colour.g, sum.b + s.colour.b};
                    ++covered;
                }
            std::uint32_t argb = 0;
            if (covered > 0) {
                const toolkit::Pixel rgb = ToPixel({sum.r / covered, sum.g / covered, sum.b / covered});
                const auto alpha = static_cast<std::uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
                argb = alpha << 24 | (rgb & 0xFFFFFF);
            }
            image.pixels[static_cast<std::size_t>(py) * size + px] = argb;
        }
    return image;
}

}  // namespace generator
