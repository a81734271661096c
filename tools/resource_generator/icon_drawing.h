// The program icon as shapes rather than pixels: the 32 x 32 pixel art's
// field, dashed frame, buttons and clock, in the same 32-unit coordinates,
// drawn anew at any size, so a large icon is as sharp as its size allows
// instead of the small one's pixels made bigger.
#pragma once

#include <vector>

#include "desktop_icons.h"

namespace generator {

// `size` pixels a side, rows top to bottom, transparent outside the rounded
// face; each pixel is the mean of a grid of samples of the shapes.
std::vector<Rgba> DrawIconShapesAt(int size);

}  // namespace generator
