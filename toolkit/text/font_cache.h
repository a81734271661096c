// Glyphs rendered by FreeType from a face that fontconfig finds (its answer
// is remembered from one start to the next). Every font name maps to the one
// sans-serif face of toolkit/config.h; only the size and the weight differ.
// On Windows GDI draws them in the face embedded in the executable instead
// (font_cache_gdi.cpp). Glyphs and metrics are rendered once and kept; the
// rasteriser itself is loaded only while it makes new ones (Unload). On Linux
// what it made is stored in the cache directory as it goes, and a later start
// draws from that while the program, FreeType and the face are unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/text/font.h"

namespace toolkit {

class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Glyph {
    int Left = 0;     // from the pen position to the first column
    int Top = 0;      // from the baseline up to the first row
    int Width = 0;
    int Height = 0;
    int Advance = 0;
    std::vector<std::uint8_t> Coverage;  // Width * Height, 0..255
};

struct FontMetrics {
    int Ascent = 0;
    int Descent = 0;
};

class FontCache {
public:
    FontCache();  // throws FontError when the face is not installed
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Lets the rasteriser go until text not seen yet needs it again: on Linux
    // FreeType and the libraries it pulls in are unmapped, the glyphs and
    // metrics it made stay (and are stored). True when something was unloaded.
    bool Unload();

    FontMetrics MetricsOf(const Font& font);
    const Glyph& GlyphOf(const Font& font, char32_t code) {
        const bool recentFont = font.Bold == recent_.Bold && font.Height == recent_.Height;
        if (code < recent_.Glyphs.size() && recentFont && recent_.Glyphs[code] != nullptr) return *recent_.Glyphs[code];
        if (!recentFont) recent_ = {font.Bold, font.Height, {}};
        const Glyph& glyph = FindOrMake(font, code);
        if (code < recent_.Glyphs.size()) recent_.Glyphs[code] = &glyph;
        return glyph;
    }
    int TextWidth(const Font& font, std::u32string_view text) {
        int width = 0;
        for (char32_t c : text) width += GlyphOf(font, c).Advance;
        return width;
    }

private:
    struct Face;
    Face& FaceFor(const Font& font);
    const Glyph& FindOrMake(const Font& font, char32_t code);

    struct Library;
    std::unique_ptr<Library> library_;
    std::unique_ptr<Face> regular_;
    std::unique_ptr<Face> bold_;
    std::map<std::tuple<bool, int, char32_t>, Glyph> glyphs_;
    std::map<std::pair<bool, int>, FontMetrics> metrics_;
    // The glyphs below 128 of the font last asked for, found in glyphs_
    // (whose nodes stay put): the clock's tick looks up some fifty, and
    // walking the map for each touched nodes all over the heap.
    struct RecentFont {
        bool Bold = false;
        int Height = 0;
        std::array<const Glyph*, 128> Glyphs{};
    };
    RecentFont recent_;
};

}  // namespace toolkit
