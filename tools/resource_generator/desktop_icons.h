// The icons of the desktop's hicolor theme: the drawing of the 32 x 32 program
// icon at every size menus and software centres ask for, transparent outside
// its rounded face, and the same drawing as SVG for any other size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers.h"

namespace generator {

struct Rgba {
    std::uint8_t r, g, b, a;
};

// The icon drawn `size` pixels a side, rows top to bottom: each pixel averages
// the icon pixels it covers, its alpha is how much of it lies inside the face.
std::vector<Rgba> DrawIconAt(const IndexedImage& icon, int size);
// `pixels` of DrawIconAt as an RGBA PNG file's bytes.
std::vector<std::uint8_t> PngOf(const std::vector<Rgba>& pixels, int size);

// vespra-<size>.png for each hicolor size, and vespra.svg, into `dir`.
void WriteDesktopIcons(const std::string& dir, const IndexedImage& icon);

}  // namespace generator
