#include "toolkit/text/text_measure.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text/text_layout.h"

namespace toolkit {

namespace {

// The fewest design units that cover `device` pixels.
int CoveringDesignUnits(int device, const Scale& scale) {
    return static_cast<int>(std::ceil(device / scale.Factor()));
}

}  // namespace

Font DeviceFont(const Font& designFont, const Scale& scale) {
    Font font = designFont;
    font.Height = scale.ToDevice(designFont.Height);
    return font;
}

TextExtent MeasureText(FontCache& fonts, const Scale& scale, const Font& designFont, std::u32string_view text) {
    const Font font = DeviceFont(designFont, scale);
    const FontMetrics metrics = fonts.MetricsOf(font);
    // A glyph's ink may reach past its advance (the last "к" of "Сек").
    const int ink = GlyphInk(fonts, font, text, {0, 0}, 0, text.size()).Right;
    return {CoveringDesignUnits(std::max(fonts.TextWidth(font, text), ink), scale),
            CoveringDesignUnits(metrics.Ascent + metrics.Descent, scale)};
}

}  // namespace toolkit
