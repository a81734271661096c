#include "icon_drawing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace generator {
namespace {

constexpr double kUnits = 32.0;   // the pixel art's side
constexpr double kFaceRadius = 3.0;
constexpr int kSamples = 8;        // per side of an output pixel

struct Color {
    double r, g, b;
};
constexpr Color kField{0, 51, 255};
constexpr Color kWhite{255, 255, 255};
constexpr Color kCyan{0, 255, 255};
constexpr Color kBlack{0, 0, 0};

// Inside the rectangle [left, right] x [top, bottom] with rounded corners.
bool InRoundRect(double x, double y, double left, double top, double right, double bottom, double radius) {
    if (x < left || x > right || y < top || y > bottom) return false;
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Within half of `width` of the segment from (x0, y0) to (x1, y1).
bool OnStroke(double x, double y, double x0, double y0, double x1, double y1, double width) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= width * width / 4;
}

// A button of the title row: a black outline one unit wide round a cyan face.
std::optional<Color> Button(double x, double y, double left, double right, double radius) {
    if (!InRoundRect(x, y, left, 3, right, 10, radius)) return std::nullopt;
    return InRoundRect(x, y, left + 1, 4, right - 1, 9, std::max(0.0, radius - 1)) ? kCyan : kBlack;
}

// The colour at a point of the drawing, nothing outside the face. The
// shapes lie where the pixel art's pixels do: pixel (i, j) is the unit square
// from (i, j).
std::optional<Color> ColorAt(double x, double y) {
    if (!InRoundRect(x, y, 0, 0, kUnits, kUnits, kFaceRadius)) return std::nullopt;
    // The glow frame: white dashes two units long, one in from the edge.
    const auto onDash = [](double along) { return along >= 3 && along < 29 && std::fmod(along - 3, 4) < 2; };
    if (((y >= 1 && y < 2) || (y >= 30 && y < 31)) && onDash(x)) return kWhite;
    if (((x >= 1 && x < 2) || (x >= 30 && x < 31)) && onDash(y)) return kWhite;
    // NEW, background mode with its bar, close with its cross.
    if (auto pill = Button(x, y, 3, 14, 3.5)) return pill;
    if (x >= 17 && x < 20 && y >= 7 && y < 8) return kBlack;
    if (auto hide = Button(x, y, 15, 22, 1.5)) return hide;
    if (OnStroke(x, y, 25.5, 5.5, 27.5, 7.5, 1.0) || OnStroke(x, y, 27.5, 5.5, 25.5, 7.5, 1.0)) return kBlack;
    if (auto close = Button(x, y, 23, 30, 1.5)) return close;
    // The clock: three pairs of zeros, cyan rings one unit wide.
    for (int pair = 0; pair < 3; ++pair)
        for (int digit = 0; digit < 2; ++digit) {
            const double left = 4 + pair * 9 + digit * 4;
            if (InRoundRect(x, y, left, 15, left + 3, 22, 1.0) && !(x > left + 1 && x < left + 2 && y > 16 && y < 21))
                return kCyan;
        }
    return kField;
}

}  // namespace

std::vector<Rgba> DrawIconShapesAt(int size) {
    std::vector<Rgba> out;
    out.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const double step = kUnits / size / kSamples;
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            double r = 0, g = 0, b = 0;
            int inside = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    const std::optional<Color> c = ColorAt((ox * kSamples + i + 0.5) * step, (oy * kSamples + j + 0.5) * step);
                    if (!c) continue;
                    r += c->r;
                    g += c->g;
                    b += c->b;
                    ++inside;
                }
            const auto mean = [&](double sum) {
                return static_cast<std::uint8_t>(inside == 0 ? 0 : std::lround(sum / inside));
            };
            out.push_back({mean(r), mean(g), mean(b),
                           static_cast<std::uint8_t>(std::lround(inside * 255.0 / (kSamples * kSamples)))});
        }
    return out;
}

}  // namespace generator
