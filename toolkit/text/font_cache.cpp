#include "toolkit/text/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/regular_file.h"
#include "toolkit/config.h"
#include "toolkit/text/font_lookup.h"

namespace toolkit {

namespace {

// FreeType reads the face through here, so that it only ever sees a regular
// file: a path it opened itself could name a FIFO and block for ever.
unsigned long ReadFace(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A count of zero is a seek, and anything but 0 its failure.
    if (count == 0) return offset > stream->size ? 1 : 0;
    const auto* file = static_cast<const platform::RegularFile*>(stream->descriptor.pointer);
    const ssize_t got = file->ReadAt(offset, buffer, count);
    return got < 0 ? 0 : static_cast<unsigned long>(got);
}

}  // namespace

struct FontCache::Face {
    std::unique_ptr<platform::RegularFile> file;
    FT_StreamRec stream{};
    FT_Face face = nullptr;
    int pixelSize = 0;

    explicit Face(std::unique_ptr<platform::RegularFile> opened) : file(std::move(opened)) {
        stream.size = static_cast<unsigned long>(file->Size());
        stream.descriptor.pointer = file.get();
        stream.read = ReadFace;
    }
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Nothing when the file is not a regular one, cannot be read, or holds
    // another face or weight.
    static std::unique_ptr<Face> Open(FT_Library library, const std::string& path, bool bold) {
        std::unique_ptr<platform::RegularFile> file = platform::RegularFile::Open(path);
        if (!file) return nullptr;
        auto opened = std::make_unique<Face>(std::move(file));
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &opened->stream;
        if (FT_Open_Face(library, &args, 0, &opened->face) != 0) {
            opened->face = nullptr;
            return nullptr;
        }
        const FT_Face face = opened->face;
        const bool isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const bool isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        if (face->family_name == nullptr || std::string(face->family_name) != config::kSansSerifFamily ||
            isBold != bold || isItalic)
            return nullptr;
        return opened;
    }

    void UseSize(int height) {
        int size = height < 0 ? -height : height;
        if (height > 0 && face->ascender - face->descender > 0)
            size = height * face->units_per_EM / (face->ascender - face->descender);
        if (size < 1) size = 1;
        if (size != pixelSize && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) pixelSize = size;
    }
};

// The remembered files first; fontconfig when they are gone or changed.
struct FontCache::Library {
    FT_Library freetype = nullptr;
    std::optional<FaceFiles> files = RememberedFaceFiles();
    bool lookedUp = false;

    Library() {
        if (FT_Init_FreeType(&freetype) != 0) throw FontError("cannot initialise FreeType");
    }
    ~Library() { FT_Done_FreeType(freetype); }

    std::unique_ptr<Face> OpenFace(bool bold) {
        const auto file = [&] { return bold ? files->Bold : files->Regular; };
        if (files)
            if (auto face = Face::Open(freetype, file(), bold)) return face;
        if (!lookedUp) {
            files = FindFaceFiles();
            lookedUp = true;
            if (auto face = Face::Open(freetype, file(), bold)) return face;
        }
        throw FontError("cannot read the font file " + file());
    }
};

FontCache::FontCache() : library_(std::make_unique<Library>()) { regular_ = library_->OpenFace(false); }

FontCache::~FontCache() = default;

FontCache::Face& FontCache::FaceFor(const Font& font) {
    if (!font.Bold) return *regular_;
    if (!bold_) bold_ = library_->OpenFace(true);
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

}  // namespace toolkit
