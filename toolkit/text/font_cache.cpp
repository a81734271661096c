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
    std::unique_ptr<platform::RegularFile> File;
    FT_StreamRec Stream{};
    FT_Face Handle = nullptr;
    int PixelSize = 0;

    explicit Face(std::unique_ptr<platform::RegularFile> opened) : File(std::move(opened)) {
        Stream.size = static_cast<unsigned long>(File->Size());
        Stream.descriptor.pointer = File.get();
        Stream.read = ReadFace;
    }
    ~Face() {
        if (Handle != nullptr) FT_Done_Face(Handle);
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
        args.stream = &opened->Stream;
        if (FT_Open_Face(library, &args, 0, &opened->Handle) != 0) {
            opened->Handle = nullptr;
            return nullptr;
        }
        const FT_Face face = opened->Handle;
        const bool isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const bool isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        if (face->family_name == nullptr || std::string(face->family_name) != config::kSansSerifFamily ||
            isBold != bold || isItalic)
            return nullptr;
        return opened;
    }

    void UseSize(int height) {
        int size = height < 0 ? -height : height;
        if (height > 0 && Handle->ascender - Handle->descender > 0)
            size = height * Handle->units_per_EM / (Handle->ascender - Handle->descender);
        if (size < 1) size = 1;
        if (size != PixelSize && FT_Set_Pixel_Sizes(Handle, 0, static_cast<FT_UInt>(size)) == 0) PixelSize = size;
    }
};

// The remembered files first; fontconfig when they are gone or changed.
struct FontCache::Library {
    FT_Library FreeType = nullptr;
    std::optional<FaceFiles> Files = RememberedFaceFiles();
    bool LookedUp = false;

    Library() {
        if (FT_Init_FreeType(&FreeType) != 0) throw FontError("cannot initialise FreeType");
    }
    ~Library() { FT_Done_FreeType(FreeType); }

    std::unique_ptr<Face> OpenFace(bool bold) {
        const auto file = [&] { return bold ? Files->Bold : Files->Regular; };
        if (Files)
            if (auto face = Face::Open(FreeType, file(), bold)) return face;
        if (!LookedUp) {
            Files = FindFaceFiles();
            LookedUp = true;
            if (auto face = Face::Open(FreeType, file(), bold)) return face;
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
    const FT_Size_Metrics& m = face.Handle->size->metrics;
    return {static_cast<int>((m.ascender + 63) >> 6), static_cast<int>((-m.descender + 63) >> 6)};
}

const Glyph& FontCache::GlyphOf(const Font& font, char32_t code) {
    const auto key = std::make_tuple(font.Bold, font.Height, code);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Face& face = FaceFor(font);
    face.UseSize(font.Height);
    Glyph glyph;
    if (FT_Load_Char(face.Handle, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        const FT_GlyphSlot slot = face.Handle->glyph;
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
