// The pictures of the boxes' faces that are drawn ahead of time.
#pragma once

#include "toolkit/graphics/bitmap.h"

namespace generator {

// 32 x 32: a blue disc with a white "i", for a box that tells of a state
// rather than a failure. Its corners are in the buttons' key colour, which a
// transparent picture leaves out, so the box's face shows through them.
toolkit::Bitmap DrawInformationIcon();

}  // namespace generator
