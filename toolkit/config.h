// Tunables of the toolkit in one place.
#pragma once

#include <chrono>

#include "toolkit/graphics/bitmap.h"

namespace toolkit::config {

using std::chrono::milliseconds;

// Tooltips: rest time before a tip shows, and how long it stays.
constexpr milliseconds kTipShowDelay{500};
constexpr milliseconds kTipHideDelay{2500};
// Where the tip box sits relative to the pointer: below the cursor image.
constexpr int kTipOffsetY = 20;

// System colors of a current Windows desktop, which the layout was made for.
constexpr Pixel kSystemHighlight = Rgb(0x33, 0x99, 0xFF);
constexpr Pixel kSystemBtnFace = Rgb(0xF0, 0xF0, 0xF0);
constexpr Pixel kSystemBtnShadow = Rgb(0xA0, 0xA0, 0xA0);
constexpr Pixel kSystemBtnHighlight = Rgb(0xFF, 0xFF, 0xFF);
constexpr Pixel kSystemText = Rgb(0x00, 0x00, 0x00);
constexpr Pixel kSystemInfoBk = Rgb(0xFF, 0xFF, 0xE1);

// "MS Sans Serif" is not on Linux desktops. Liberation Sans Narrow is the face
// whose digits fit the designed boxes ("00:00:00" in 161 pixels at height 43).
constexpr const char* kSansSerifFamily = "Liberation Sans Narrow";
constexpr const char* kSansSerifPackage = "fonts-liberation";
// Windows draws its text in a face embedded in the executable, the same on
// every Windows. Roboto Condensed (Apache License 2.0) is the condensed face
// of that licence whose digits fit the boxes: "00" inks 2 to 40 of 42 pixels.
// Its subset carries a family name of its own, so no face installed on the
// machine under Roboto's name can stand in for it.
constexpr const char* kEmbeddedFamily = "Vespra Condensed";
constexpr const char* kEmbeddedFaceFiles[] = {"roboto_condensed_regular.ttf", "roboto_condensed_bold.ttf"};

// Text of tooltips and the error box.
constexpr int kUiFontHeight = -14;

}  // namespace toolkit::config
