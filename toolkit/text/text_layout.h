// Where drawn text puts its glyphs, in device pixels with the device font:
// one answer for the canvas that draws it and for the label that repaints
// only the glyphs a new caption changes.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/geometry.h"
#include "toolkit/text/font.h"
#include "toolkit/text/font_cache.h"

namespace toolkit {

enum class Alignment { Left, Center };
enum class VerticalPlacement { Top, Center };

// The pen's start and the baseline of `text` laid out in `box`.
platform::Point TextOrigin(FontCache& fonts, const Font& font, platform::Rect box, std::u32string_view text,
                           Alignment alignment, VerticalPlacement placement);

// The box of every pixel that the glyphs text[first, end) can ink when the
// text starts at `origin`.
platform::Rect GlyphInk(FontCache& fonts, const Font& font, std::u32string_view text, platform::Point origin,
                        std::size_t first, std::size_t end);

}  // namespace toolkit
