/*
 * Places text by adding up glyph advances and font metrics; GlyphInk takes as its origin the point
 * TextOrigin returns.
 */
#include "toolkit/text/text_layout.h"

namespace toolkit {

platform::Point TextOrigin(FontCache& fonts, const Font& font, platform::Rect box, std::u32string_view text,
                           Alignment alignment, VerticalPlacement placement) {
    int pen = box.Left;
    if (alignment == Alignment::Center) pen += (box.Width() - fonts.TextWidth(font, text)) / 2;
    const FontMetrics metrics = fonts.MetricsOf(font);
    int baseline = box.Top + metrics.Ascent;
    // Centres ascent plus descent: in a box 40 high with 15 and 5, the baseline lies 10 + 15 = 25
    // below the top.
    if (placement == VerticalPlacement::Center) baseline += (box.Height() - metrics.Ascent - metrics.Descent) / 2;
    return {pen, baseline};
}

platform::Rect GlyphInk(FontCache& fonts, const Font& font, std::u32string_view text, platform::Point origin,
                        std::size_t first, std::size_t end) {
    int pen = origin.X + fonts.TextWidth(font, text.substr(0, first));
    platform::Rect ink;
    for (std::size_t i = first; i < end; ++i) {
        const Glyph& g = fonts.GlyphOf(font, text[i]);
        // Top counts upwards from the baseline while y grows downwards, hence the subtraction.
        ink = ink.Union(platform::Rect::FromSize(pen + g.Left, origin.Y - g.Top, g.Width, g.Height));
        pen += g.Advance;
    }
    return ink;
}

}  // namespace toolkit
