// The glossy round and pill buttons.
#pragma once

#include "colour.h"
#include "text_mask.h"
#include "toolkit/bitmap.h"

namespace generator {

struct Scheme {
    Colour top;        // sphere colour at its top edge...
    Colour bottom;     // ...shading to this at the bottom
    Colour highlight;  // the soft reflection at the upper left, at its brightest
    Colour glint;      // the small spot near the lower right
    Colour glyph;
};

inline constexpr Scheme kNormal{Hex(0x00008D), Hex(0x0069B0), Hex(0xA0A0AC), Hex(0xA0A0AC), Hex(0x00B0B0)};
inline constexpr Scheme kLit{Hex(0x0000CC), Hex(0x0099FF), Hex(0xE8E8FA), Hex(0xE8E8FA), Hex(0x00FFFF)};

// An ellipse filling width x height, corners in the key colour, the glyph
// mask (same size) laid over it in the scheme's glyph colour.
toolkit::Bitmap DrawButton(int width, int height, const Scheme& scheme, const Mask& glyph);

}  // namespace generator
