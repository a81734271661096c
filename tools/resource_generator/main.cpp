// Draws every picture the program embeds and writes them into resources/:
//   vespra_resource_generator <output dir> <serif bold font> <sans bold font>
// The output is deterministic, so regenerating changes no committed byte
// unless the drawing code (or a font) changed.
#include <cstdio>
#include <exception>
#include <string>

#include "background.h"
#include "box_icons.h"
#include "buttons.h"
#include "desktop_icons.h"
#include "icon.h"
#include "text_mask.h"
#include "windows_icon.h"
#include "writers.h"

namespace generator {
namespace {

constexpr int kRoundWidth = 29;
constexpr int kPillWidth = 71;
constexpr int kButtonHeight = 28;

// A short dash lying low, like a minimise sign.
Mask Dash() {
    Mask mask(kRoundWidth, kButtonHeight);
    for (int y = 17; y <= 19; ++y) {
        for (int x = 10; x <= 18; ++x) mask.At(x, y) = 1.0;
    }
    return mask;
}

void WritePair(const std::string& dir, const std::string& name, int width, const Mask& glyph) {
    WriteBmp24(dir + "/" + name + "_normal.bmp", DrawButton(width, kButtonHeight, kNormal, glyph));
    WriteBmp24(dir + "/" + name + "_lit.bmp", DrawButton(width, kButtonHeight, kLit, glyph));
}

void Generate(const std::string& dir, const std::string& wordFont, const std::string& glyphFont) {
    WriteJpeg(dir + "/background.jpg", DrawBackground(), 98);

    auto letter = [&](const std::u32string& text) {
        return RenderText(glyphFont, 14, text, kRoundWidth, kButtonHeight, kRoundWidth / 2.0, kButtonHeight / 2.0);
    };
    auto word = [&](const std::u32string& text) {
        return RenderText(wordFont, 17, text, kPillWidth, kButtonHeight, kPillWidth / 2.0, kButtonHeight / 2.0 + 1.0);
    };
    WritePair(dir, "close", kRoundWidth, letter(U"X"));
    WritePair(dir, "background_mode", kRoundWidth, Dash());
    WritePair(dir, "hour", kRoundWidth, letter(U"Ч"));
    WritePair(dir, "minute", kRoundWidth, letter(U"М"));
    WritePair(dir, "second", kRoundWidth, letter(U"С"));
    WritePair(dir, "new", kPillWidth, word(U"NEW"));
    WritePair(dir, "ok", kPillWidth, word(U"OK"));

    WriteBmp24(dir + "/information.bmp", DrawInformationIcon());

    const IndexedImage icon = DrawIcon();
    WriteBmp4(dir + "/icon.bmp", icon);
    WriteWindowsIcon(dir + "/vespra.ico", icon);
    WriteDesktopIcons(dir + "/icons", icon);
}

}  // namespace
}  // namespace generator

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output dir> <serif bold font> <sans bold font>\n", argv[0]);
        return 2;
    }
    try {
        generator::Generate(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vespra_resource_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
