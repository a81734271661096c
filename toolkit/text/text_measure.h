// Text measured in design units with the font it is drawn with: at a scale,
// the glyphs come from a font of the scaled height, whose hinted advances
// and line height need not be the unscaled ones times the factor.
#pragma once

#include <string_view>

#include "toolkit/text/font.h"
#include "toolkit/graphics/scale.h"
#include "toolkit/text/font_cache.h"

namespace toolkit {

// The font that draws `designFont` at `scale`.
Font DeviceFont(const Font& designFont, const Scale& scale);

struct TextExtent {
    int Width = 0;       // the advances or the ink, whichever reaches further, design units rounded up
    int LineHeight = 0;  // ascent and descent, design units rounded up
};

TextExtent MeasureText(FontCache& fonts, const Scale& scale, const Font& designFont, std::u32string_view text);

}  // namespace toolkit
