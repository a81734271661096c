// The program icon as a drawing of shapes in the 32 x 32 grid of the
// 16-colour icon (icon.cpp draws the same shapes as pixel art), rendered with
// anti-aliasing and alpha at any size: transparent outside the window's
// rounded face, so large views and high DPI stay sharp.
#pragma once

#include <cstdint>
#include <vector>

namespace generator {

// Straight (not premultiplied) 0xAARRGGBB, rows top to bottom.
struct RgbaImage {
    int size = 0;
    std::vector<std::uint32_t> pixels;
};

RgbaImage DrawIconAt(int size);

}  // namespace generator
