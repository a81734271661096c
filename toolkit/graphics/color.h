// Colors as the layout names them: TColor values in the Windows order
// 0x00BBGGRR, or a system color (high byte 0x80, low byte the color index).
// Program logic compares these values; only painting resolves them to pixels.
#pragma once

#include <cstdint>

#include "toolkit/graphics/bitmap.h"

namespace toolkit {

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clNavy = 0x00800000;
constexpr TColor clAqua = 0x00FFFF00;
constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor clWindowText = 0x80000008;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnShadow = 0x80000010;
constexpr TColor clBtnText = 0x80000012;
constexpr TColor clBtnHighlight = 0x80000014;
constexpr TColor clInfoText = 0x80000017;
constexpr TColor clInfoBk = 0x80000018;

// The pixel a color paints as; system colors come from toolkit/config.h.
Pixel ColorToPixel(TColor color);

}  // namespace toolkit
