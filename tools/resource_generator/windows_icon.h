// The Windows icon file, resources/vespra.ico: the 32 x 32 16-colour image
// with its opaque mask, then the drawing at every size with alpha, 32-bit
// BMP entries below 256 pixels and a PNG entry at 256, as Windows Vista and
// later read it.
#pragma once

#include <string>
#include <vector>

#include "icon_drawing.h"
#include "writers.h"

namespace generator {

void WriteWindowsIcon(const std::string& path, const IndexedImage& classic, const std::vector<RgbaImage>& images);

}  // namespace generator
