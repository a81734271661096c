#include "background.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color.h"

namespace generator {
namespace {

constexpr int kWidth = 250;
constexpr int kHeight = 249;
constexpr Color kGlow = Hex(0x19ABFF);

// A straight glow line from `from` to `to` along one axis, at `offset`
// on the other.
struct Line {
    bool horizontal;
    double offset;
    double from;
    double to;
};

// Upper half (what the collapsed window shows), then lower half.
constexpr Line kLines[] = {
    {true, 2, 2, 245},     {true, 120, 2, 245}, {false, 2, 2, 120},   {false, 245, 2, 120},
    {true, 128, 2, 245},   {true, 245, 2, 245}, {false, 2, 128, 245}, {false, 245, 128, 245},
};

double Glow(const Line& line, double x, double y) {
    const double across = (line.horizontal ? y : x) - line.offset;
    const double along = ((line.horizontal ? x : y) - line.from) / (line.to - line.from);
    if (along <= 0.0 || along >= 1.0) return 0.0;
    // Brightest in the middle, dying away into the field at both ends.
    const double fade = std::pow(std::sin(std::numbers::pi * along), 0.8);
    const double profile = std::exp(-(across * across) / (2 * 0.6 * 0.6));
    return fade * profile;
}

}  // namespace

toolkit::Bitmap DrawBackground() {
    toolkit::Bitmap out(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double glow = 0.0;
            for (const Line& line : kLines) glow = std::max(glow, Glow(line, x, y));
            out.Set(x, y, ToPixel(Mix(kKey, kGlow, glow)));
        }
    }
    return out;
}

}  // namespace generator
