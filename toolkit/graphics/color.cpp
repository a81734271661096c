/*
 * Resolves a color value to the pixel it paints as, taking system colors from the configuration.
 */
#include "toolkit/graphics/color.h"

#include "toolkit/config.h"

namespace toolkit {

Pixel ColorToPixel(TColor color) {
    if ((color & 0xFF000000u) == 0x80000000u) {
        switch (color) {
        case clHighlight: return config::kSystemHighlight;
        case clBtnFace: return config::kSystemBtnFace;
        case clBtnShadow: return config::kSystemBtnShadow;
        case clBtnHighlight: return config::kSystemBtnHighlight;
        case clInfoBk: return config::kSystemInfoBk;
        default: return config::kSystemText;
        }
    }
    // Red sits in the low byte here, so the order is reversed: clNavy, 0x00800000, becomes pixel
    // 0x00000080.
    return Rgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

}  // namespace toolkit
