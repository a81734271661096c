// Colors as doubles while drawing, rounded to pixels only at the end.
#pragma once

#include <algorithm>
#include <cmath>

#include "toolkit/graphics/bitmap.h"

namespace generator {

struct Color {
    double r, g, b;
};

constexpr Color Hex(unsigned rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
            static_cast<double>(rgb & 0xFF)};
}

inline Color Mix(Color from, Color to, double t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

inline toolkit::Pixel ToPixel(Color c) {
    auto channel = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return toolkit::Rgb(channel(c.r), channel(c.g), channel(c.b));
}

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

inline double SmoothStep(double edge0, double edge1, double v) {
    const double t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// The transparent color of every button picture and the field of the background.
constexpr Color kKey = Hex(0x0033FF);
constexpr toolkit::Pixel kKeyPixel = toolkit::Rgb(0, 51, 255);

}  // namespace generator
