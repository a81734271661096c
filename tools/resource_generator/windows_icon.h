// The Windows icon file, resources/vespra.ico: the 32 x 32 16-color image
// with its opaque mask, then the drawing with alpha made at each of 16, 20,
// 24, 32, 40, 48, 64 and 256 pixels (icon_drawing.h), 32-bit BMP entries
// below 256 pixels and a PNG entry at 256, as Windows Vista and later read it.
#pragma once

#include <string>

#include "writers.h"

namespace generator {

void WriteWindowsIcon(const std::string& path, const IndexedImage& icon);

}  // namespace generator
