#include "buttons.h"

#include <cmath>

namespace generator {
namespace {

constexpr int kSubsamples = 8;  // per axis, for the anti-aliased rim

// How much of pixel (x, y) lies inside the ellipse.
double Coverage(int x, int y, double cx, double cy, double rx, double ry) {
    int inside = 0;
    for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
            const double u = (x + (sx + 0.5) / kSubsamples - cx) / rx;
            const double v = (y + (sy + 0.5) / kSubsamples - cy) / ry;
            if (u * u + v * v <= 1.0) ++inside;
        }
    }
    return static_cast<double>(inside) / (kSubsamples * kSubsamples);
}

// The lit surface at ellipse coordinates (u, v), each -1..1 across the button.
Color Surface(double u, double v, const Scheme& s) {
    Color c = Mix(s.top, s.bottom, SmoothStep(-0.9, 0.9, v));
    // Darker towards the left and right rims, so the face reads as curved.
    const double rim = 0.35 * std::pow(std::abs(u), 3.0);
    c = Mix(c, Color{0, 0, 0}, rim);

    // Soft reflection of a window at the upper left, tilted with the surface.
    const double angle = -0.5;
    const double du = u + 0.36;
    const double dv = v + 0.52;
    const double along = (du * std::cos(angle) + dv * std::sin(angle)) / 0.50;
    const double across = (-du * std::sin(angle) + dv * std::cos(angle)) / 0.28;
    const double d = std::sqrt(along * along + across * across);
    return Mix(c, s.highlight, 1.0 - SmoothStep(0.3, 1.0, d));
}

// The glint is sized in pixels, not in ellipse units, so it stays small on
// the wide pills too. Centred on a pixel edge it lights two pixels with a
// faint halo.
double Glint(double pixelX, double pixelY, double glintX, double glintY) {
    const double dx = pixelX - glintX;
    const double dy = pixelY - glintY;
    return std::exp(-(dx * dx + dy * dy) / (2 * 0.6 * 0.6));
}

}  // namespace

toolkit::Bitmap DrawButton(int width, int height, const Scheme& scheme, const Mask& glyph) {
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // Half a pixel of margin so the rim blends into the key color.
    const double rx = cx - 0.5;
    const double ry = cy - 0.5;

    const double glintX = std::round(cx + 0.6 * rx);
    const double glintY = std::floor(cy + 0.6 * ry) + 0.5;

    toolkit::Bitmap out(width, height, kKeyPixel);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double coverage = Coverage(x, y, cx, cy, rx, ry);
            if (coverage == 0.0) continue;
            double u = (x + 0.5 - cx) / rx;
            double v = (y + 0.5 - cy) / ry;
            const double r = std::sqrt(u * u + v * v);
            if (r > 1.0) {
                u /= r;
                v /= r;
            }
            Color c = Surface(u, v, scheme);
            c = Mix(c, scheme.glint, Glint(x + 0.5, y + 0.5, glintX, glintY));
            c = Mix(c, scheme.glyph, glyph.At(x, y));
            toolkit::Pixel p = ToPixel(Mix(kKey, c, coverage));
            // A transparent picture drops exactly this color; keep the button whole.
            if (p == kKeyPixel) p = toolkit::Rgb(0, 51, 254);
            out.Set(x, y, p);
        }
    }
    return out;
}

}  // namespace generator
