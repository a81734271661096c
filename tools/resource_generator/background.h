// The window's background: two stacked halves of the key color, each
// framed by thin glow lines that fade out towards their ends.
#pragma once

#include "toolkit/graphics/bitmap.h"

namespace generator {

toolkit::Bitmap DrawBackground();

}  // namespace generator
