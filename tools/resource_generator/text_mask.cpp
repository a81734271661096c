/*
 * Turns a string into a coverage mask by rasterising its glyphs with FreeType onto an oversized
 * scratch mask. It then measures the box the ink really fills and copies that box so its middle
 * lands on the requested point. FreeType is opened and closed within the one call, so no font
 * state outlives it.
 */
#include "text_mask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace generator {

Mask RenderText(const std::string& fontFile, int pixelSize, const std::u32string& text,
                int width, int height, double centreX, double centreY) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot start FreeType");
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0) {
        // The FreeType handles are plain pointers without destructors, so the library opened above
        // is released by hand before the throw.
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot open font " + fontFile);
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));

    // Lay the text out on a generous scratch mask, then move its ink into place.
    const int scratchSize = pixelSize * static_cast<int>(text.size() + 2);
    // At pixelSize 14 the scratch has 42 rows with the baseline at row 28, leaving 28 rows above
    // it and 14 for descenders.
    const int baseline = pixelSize * 2;
    Mask scratch(scratchSize, pixelSize * 3);
    int penX = pixelSize;
    for (char32_t code : text) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = penX + slot->bitmap_left + static_cast<int>(col);
                // bitmap_top counts upwards from the baseline while mask rows grow downwards,
                // hence the subtraction.
                const int y = baseline - slot->bitmap_top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= scratch.width || y >= scratch.height) continue;
                const double a = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col] / 255.0;
                // Taking the larger value lets neighbouring glyph boxes overlap without erasing
                // ink or passing 1.
                scratch.At(x, y) = std::max(scratch.At(x, y), a);
            }
        }
        // The advance is in 1/64 pixel, so the shift leaves whole pixels.
        penX += static_cast<int>(slot->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The bounds start inverted, and right stays -1 when nothing was inked.
    int left = scratch.width, right = -1, top = scratch.height, bottom = -1;
    for (int y = 0; y < scratch.height; ++y) {
        for (int x = 0; x < scratch.width; ++x) {
            if (scratch.At(x, y) <= 0.0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    Mask out(width, height);
    if (right < 0) return out;
    // The + 1 counts the last pixel's full width: ink in columns 15 to 23 has its middle at 19.5,
    // so a centre of 14.5 gives dx = -5 and columns 10 to 18.
    const int dx = static_cast<int>(std::lround(centreX - (left + right + 1) / 2.0));
    const int dy = static_cast<int>(std::lround(centreY - (top + bottom + 1) / 2.0));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const int tx = x + dx;
            const int ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < width && ty < height) out.At(tx, ty) = scratch.At(x, y);
        }
    }
    return out;
}

}  // namespace generator
