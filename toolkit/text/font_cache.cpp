#include "toolkit/text/font_cache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "toolkit/config.h"

namespace toolkit {

namespace {

// The face's file for one weight. fontconfig is needed only for this, once.
std::string FindFile(FcConfig* fontconfig, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(config::kSansSerifFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(fontconfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontconfig, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // fontconfig always offers some face; only the one we asked for fits the layout.
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)) == config::kSansSerifFamily &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match != nullptr) FcPatternDestroy(match);
    if (file.empty())
        throw FontError(std::string("the font \"") + config::kSansSerifFamily +
                        "\" is not installed (Debian package " + config::kSansSerifPackage + ")");
    return file;
}

}  // namespace

struct FontCache::Library {
    FT_Library freetype = nullptr;
    std::string regularFile;
    std::string boldFile;

    Library() {
        FcConfig* fontconfig = FcInitLoadConfigAndFonts();
        if (fontconfig == nullptr) throw FontError("cannot load the fontconfig configuration");
        try {
            regularFile = FindFile(fontconfig, false);
            boldFile = FindFile(fontconfig, true);
        } catch (...) {
            FcConfigDestroy(fontconfig);
            throw;
        }
        // Its configuration and caches are large and not needed again.
        FcConfigDestroy(fontconfig);
        if (FT_Init_FreeType(&freetype) != 0) throw FontError("cannot initialise FreeType");
    }
    ~Library() { FT_Done_FreeType(freetype); }
};

struct FontCache::Face {
    FT_Face face = nullptr;
    int pixelSize = 0;

    Face(FT_Library library, const std::string& file) {
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
            throw FontError("cannot read the font file " + file);
    }
    ~Face() { FT_Done_Face(face); }

    void UseSize(int height) {
        int size = height < 0 ? -height : height;
        if (height > 0 && face->ascender - face->descender > 0)
            size = height * face->units_per_EM / (face->ascender - face->descender);
        if (size < 1) size = 1;
        if (size != pixelSize && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) pixelSize = size;
    }
};

FontCache::FontCache() : library_(std::make_unique<Library>()) {
    regular_ = std::make_unique<Face>(library_->freetype, library_->regularFile);
}

FontCache::~FontCache() = default;

FontCache::Face& FontCache::FaceFor(const Font& font) {
    if (!font.Bold) return *regular_;
    if (!bold_) bold_ = std::make_unique<Face>(library_->freetype, library_->boldFile);
    return *bold_;
}

FontMetrics FontCache::MetricsOf(const Font& font) {
    Face& face = FaceFor(font);
    face.UseSize(font.Height);
    const FT_Size_Metrics& m = face.face->size->metrics;
    return {static_cast<int>((m.ascender + 63) >> 6), static_cast<int>((-m.descender + 63) >> 6)};
}

const Glyph& FontCache::GlyphOf(const Font& font, char32_t code) {
    const auto key = std::make_tuple(font.Bold, font.Height, code);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Face& face = FaceFor(font);
    face.UseSize(font.Height);
    Glyph glyph;
    if (FT_Load_Char(face.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.Left = slot->bitmap_left;
        glyph.Top = slot->bitmap_top;
        glyph.Width = static_cast<int>(bitmap.width);
        glyph.Height = static_cast<int>(bitmap.rows);
        glyph.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.Coverage.resize(static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Height));
        for (int y = 0; y < glyph.Height; ++y)
            for (int x = 0; x < glyph.Width; ++x)
                glyph.Coverage[static_cast<std::size_t>(y * glyph.Width + x)] = bitmap.buffer[y * bitmap.pitch + x];
    }
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

int FontCache::TextWidth(const Font& font, std::u32string_view text) {
    int width = 0;
    for (char32_t c : text) width += GlyphOf(font, c).Advance;
    return width;
}

}  // namespace toolkit
