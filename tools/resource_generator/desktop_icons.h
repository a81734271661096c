// The icons of the desktop's hicolor theme: the drawing of the 32 x 32 program
// icon at every size menus and software centres ask for, transparent outside
// its rounded face, and the same drawing as SVG for any other size.
#pragma once

#include <string>

#include "writers.h"

namespace generator {

// vespra-<size>.png for each hicolor size, and vespra.svg, into `dir`.
void WriteDesktopIcons(const std::string& dir, const IndexedImage& icon);

}  // namespace generator
