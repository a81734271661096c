#pragma once

#include "toolkit/graphics/color.h"
#include "toolkit/config.h"

namespace toolkit {

// A font as the layout gives it. A negative height is the character height in
// pixels (the em size), a positive one the cell height.
struct Font {
    int Height = -11;
    bool Bold = false;
    TColor Color = clWindowText;
};

// The text of tooltips and the error box, in `color`.
inline Font UiFont(TColor color) {
    Font font;
    font.Height = config::kUiFontHeight;
    font.Color = color;
    return font;
}

}  // namespace toolkit
