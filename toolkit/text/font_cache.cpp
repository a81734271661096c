#include "toolkit/text/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/cache_files.h"
#include "platform/posix/dynamic_library.h"
#include "platform/posix/regular_file.h"
#include "toolkit/config.h"
#include "toolkit/text/font_lookup.h"
#include "toolkit/text/glyph_cache_file.h"

namespace toolkit {

namespace {

// FreeType 2 is the library whose soname carries 6.
static_assert(FREETYPE_MAJOR == 2, "the font cache loads libfreetype.so.6");
constexpr char kSoname[] = "libfreetype.so.6";
constexpr char kPackage[] = "libfreetype6";

constexpr char kStoredGlyphs[] = "glyphs";
// Far above what the program draws at any scale; a larger file is not ours.
constexpr std::size_t kMaxStoredBytes = 1 << 20;

struct FreeType {
    explicit FreeType(const platform::DynamicLibrary& library)
        : InitFreeType(library.Function<decltype(FT_Init_FreeType)>("FT_Init_FreeType")),
          DoneFreeType(library.Function<decltype(FT_Done_FreeType)>("FT_Done_FreeType")),
          OpenFace(library.Function<decltype(FT_Open_Face)>("FT_Open_Face")),
          DoneFace(library.Function<decltype(FT_Done_Face)>("FT_Done_Face")),
          SetPixelSizes(library.Function<decltype(FT_Set_Pixel_Sizes)>("FT_Set_Pixel_Sizes")),
          LoadChar(library.Function<decltype(FT_Load_Char)>("FT_Load_Char")) {}

    decltype(FT_Init_FreeType)* InitFreeType;
    decltype(FT_Done_FreeType)* DoneFreeType;
    decltype(FT_Open_Face)* OpenFace;
    decltype(FT_Done_Face)* DoneFace;
    decltype(FT_Set_Pixel_Sizes)* SetPixelSizes;
    decltype(FT_Load_Char)* LoadChar;
};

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

// One weight of the face, open while FreeType is loaded.
struct FontCache::Face {
    const FreeType& Calls;
    std::unique_ptr<platform::RegularFile> File;
    FT_StreamRec Stream{};
    FT_Face Handle = nullptr;
    int PixelSize = 0;

    Face(const FreeType& calls, std::unique_ptr<platform::RegularFile> opened) : Calls(calls), File(std::move(opened)) {
        Stream.size = static_cast<unsigned long>(File->Size());
        Stream.descriptor.pointer = File.get();
        Stream.read = ReadFace;
    }
    ~Face() {
        if (Handle != nullptr) Calls.DoneFace(Handle);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Nothing when the file is not a regular one, cannot be read, or holds
    // another face or weight.
    static std::unique_ptr<Face> Open(const FreeType& ft, FT_Library library, const std::string& path, bool bold) {
        std::unique_ptr<platform::RegularFile> file = platform::RegularFile::Open(path);
        if (!file) return nullptr;
        auto opened = std::make_unique<Face>(ft, std::move(file));
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &opened->Stream;
        if (ft.OpenFace(library, &args, 0, &opened->Handle) != 0) {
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
        if (size != PixelSize && Calls.SetPixelSizes(Handle, 0, static_cast<FT_UInt>(size)) == 0) PixelSize = size;
    }
};

// Where the face lies (the remembered files first, fontconfig when they are
// gone or changed) and, while it rasterises, FreeType itself.
struct FontCache::Library {
    struct Rasteriser {
        platform::DynamicLibrary Code{kSoname};
        FreeType Calls{Code};
        FT_Library Handle = nullptr;

        Rasteriser() {
            if (Calls.InitFreeType(&Handle) != 0) throw FontError("cannot initialise FreeType");
        }
        ~Rasteriser() { Calls.DoneFreeType(Handle); }
        Rasteriser(const Rasteriser&) = delete;
        Rasteriser& operator=(const Rasteriser&) = delete;
    };

    std::optional<FaceFiles> Files = RememberedFaceFiles();
    bool LookedUp = false;
    std::unique_ptr<Rasteriser> Loaded;
    std::string FreeTypePath;  // of the FreeType that drew, once one did
    bool MadeNew = false;      // glyphs or metrics the stored ones lack

    // What an earlier run made from the same program, FreeType and face.
    bool TakeStored(MetricsMap& metrics, GlyphMap& glyphs) const {
        if (!Files) return false;
        const std::optional<std::string> bytes = platform::ReadCacheFile(kStoredGlyphs, kMaxStoredBytes);
        if (!bytes) return false;
        std::optional<StoredGlyphs> stored = OpenGlyphs(*bytes);
        if (!stored || !GlyphSourcesHold(stored->Sources, Files->Regular, Files->Bold)) return false;
        metrics = std::move(stored->Metrics);
        glyphs = std::move(stored->Glyphs);
        return true;
    }

    // Best effort: a cache that cannot be written costs only time.
    void Store(const MetricsMap& metrics, const GlyphMap& glyphs) {
        if (!MadeNew || FreeTypePath.empty() || !Files) return;
        MadeNew = false;
        const auto sources = GlyphSourcesNow(FreeTypePath, Files->Regular, Files->Bold);
        if (!sources) return;
        const std::string bytes = SealGlyphs(*sources, metrics, glyphs);
        if (bytes.size() <= kMaxStoredBytes) platform::StoreCacheFile(kStoredGlyphs, bytes);
    }

    const Rasteriser& Load() {
        if (Loaded) return *Loaded;
        try {
            Loaded = std::make_unique<Rasteriser>();
        } catch (const platform::LibraryError& e) {
            throw FontError(std::string("cannot load FreeType (Debian package ") + kPackage + "): " + e.what());
        }
        FreeTypePath = Loaded->Code.Path();
        return *Loaded;
    }

    std::unique_ptr<Face> OpenFace(bool bold) {
        const Rasteriser& freetype = Load();
        const auto file = [&] { return bold ? Files->Bold : Files->Regular; };
        if (Files)
            if (auto face = Face::Open(freetype.Calls, freetype.Handle, file(), bold)) return face;
        if (!LookedUp) {
            Files = FindFaceFiles();
            LookedUp = true;
            if (auto face = Face::Open(freetype.Calls, freetype.Handle, file(), bold)) return face;
        }
        throw FontError("cannot read the font file " + file());
    }
};

FontCache::FontCache() : library_(std::make_unique<Library>()) {
    // Without glyphs from an earlier run the face opens now, so that a
    // missing font shows at the start and not at the first text.
    if (!library_->TakeStored(metrics_, glyphs_)) regular_ = library_->OpenFace(false);
}

FontCache::~FontCache() = default;

bool FontCache::Unload() {
    if (!library_->Loaded) return false;
    // Kept for the next start, which then needs no FreeType for this text.
    library_->Store(metrics_, glyphs_);
    // The faces are FreeType's objects: they go before it does.
    regular_.reset();
    bold_.reset();
    library_->Loaded.reset();
    return true;
}

FontCache::Face& FontCache::FaceFor(const Font& font) {
    std::unique_ptr<Face>& face = font.Bold ? bold_ : regular_;
    if (!face) face = library_->OpenFace(font.Bold);
    return *face;
}

FontMetrics FontCache::MetricsOf(const Font& font) {
    const auto key = std::make_pair(font.Bold, font.Height);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
    Face& face = FaceFor(font);
    face.UseSize(font.Height);
    const FT_Size_Metrics& m = face.Handle->size->metrics;
    const FontMetrics metrics{static_cast<int>((m.ascender + 63) >> 6), static_cast<int>((-m.descender + 63) >> 6)};
    library_->MadeNew = true;
    return metrics_.emplace(key, metrics).first->second;
}

const Glyph& FontCache::FindOrMake(const Font& font, char32_t code) {
    const auto key = std::make_tuple(font.Bold, font.Height, code);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Face& face = FaceFor(font);
    face.UseSize(font.Height);
    Glyph glyph;
    if (face.Calls.LoadChar(face.Handle, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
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
    library_->MadeNew = true;
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

}  // namespace toolkit
