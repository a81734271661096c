// The glossy round and pill buttons.
#pragma once

#include "color.h"
#include "text_mask.h"
#include "toolkit/graphics/bitmap.h"

namespace generator {

struct Scheme {
    Color top;        // sphere color at its top edge...
    Color bottom;     // ...shading to this at the bottom
    Color highlight;  // the soft reflection at the upper left, at its brightest
    Color glint;      // the small spot near the lower right
    Color glyph;
};

inline constexpr Scheme kNormal{Hex(0x00008D), Hex(0x0069B0), Hex(0xA0A0AC), Hex(0xA0A0AC), Hex(0x00B0B0)};
inline constexpr Scheme kLit{Hex(0x0000CC), Hex(0x0099FF), Hex(0xE8E8FA), Hex(0xE8E8FA), Hex(0x00FFFF)};

// An ellipse filling width x height, corners in the key color, the glyph
// mask (same size) laid over it in the scheme's glyph color.
toolkit::Bitmap DrawButton(int width, int height, const Scheme& scheme, const Mask& glyph);

}  // namespace generator
