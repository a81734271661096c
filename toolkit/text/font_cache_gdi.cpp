// Glyphs drawn by GDI in the face embedded in the executable (toolkit/config.h
// names it), registered for this process only, so every Windows shows the
// same digits whatever fonts it has. Every font name maps to that face; only
// the size and the weight differ, as with FreeType on Linux. Each glyph is
// drawn white on black into a small DIB section, whose grey levels are its
// coverage.
#include "toolkit/text/font_cache.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <windows.h>

#include "resources/resources.h"
#include "toolkit/config.h"
#include "platform/win32/wide_text.h"

namespace toolkit {

namespace {

// A big-endian field of a font table as GDI hands it over.
int BigEndian16(const std::uint8_t* bytes, bool isSigned) {
    const int value = bytes[0] << 8 | bytes[1];
    return isSigned && value >= 0x8000 ? value - 0x10000 : value;
}

constexpr DWORD TableTag(const char (&name)[5]) {
    return static_cast<DWORD>(name[0]) | static_cast<DWORD>(name[1]) << 8 | static_cast<DWORD>(name[2]) << 16 |
           static_cast<DWORD>(name[3]) << 24;
}

std::wstring Utf16Of(char32_t code) {
    if (code < 0x10000) return std::wstring(1, static_cast<wchar_t>(code));
    code -= 0x10000;
    return {static_cast<wchar_t>(0xD800 + (code >> 10)), static_cast<wchar_t>(0xDC00 + (code & 0x3FF))};
}

}  // namespace

struct FontCache::Library {
    HDC Dc = nullptr;
    std::vector<HANDLE> Registered;

    Library() {
        for (const char* file : config::kEmbeddedFaceFiles) {
            const std::span<const std::uint8_t> data = resources::Find(file);
            DWORD count = 0;
            // GDI copies the bytes; the handle keeps the face for this process.
            HANDLE face = data.empty() ? nullptr
                                       : AddFontMemResourceEx(const_cast<std::uint8_t*>(data.data()),
                                                              static_cast<DWORD>(data.size()), nullptr, &count);
            if (face == nullptr || count == 0) {
                Release();
                throw FontError(std::string("cannot register the embedded font ") + file);
            }
            Registered.push_back(face);
        }
        Dc = CreateCompatibleDC(nullptr);
        if (Dc == nullptr) {
            Release();
            throw FontError("cannot create a drawing context for text");
        }
    }
    ~Library() {
        DeleteDC(Dc);
        Release();
    }
    void Release() {
        for (HANDLE face : Registered) RemoveFontMemResourceEx(face);
        Registered.clear();
    }
};

// One weight of the face; a font object per height, made when first asked for.
struct FontCache::Face {
    HDC Dc;
    bool Bold;
    std::map<int, HFONT> Fonts;  // by height
    TEXTMETRICW Metrics{};
    // The face's 'hhea' ascender and descender and its units per em; zero
    // when GDI cannot hand the tables over.
    int LineAscender = 0;
    int LineDescender = 0;
    int UnitsPerEm = 0;

    Face(HDC context, bool isBold) : Dc(context), Bold(isBold) {}
    ~Face() {
        for (auto& [key, font] : Fonts) DeleteObject(font);
    }

    void Use(const Font& font) {
        auto it = Fonts.find(font.Height);
        if (it == Fonts.end()) {
            // GDI takes the height as the layout gives it: negative is the em size.
            HFONT made = CreateFontW(font.Height, 0, 0, 0, Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, platform::Wide(config::kEmbeddedFamily).c_str());
            if (made == nullptr) throw FontError(std::string("cannot create the font \"") + config::kEmbeddedFamily + "\"");
            it = Fonts.emplace(font.Height, made).first;
        }
        // Both weights share the context, so select every time.
        SelectObject(Dc, it->second);
        GetTextMetricsW(Dc, &Metrics);
        if (UnitsPerEm == 0) ReadLineMetrics();
    }

    void ReadLineMetrics() {
        std::uint8_t hhea[8] = {}, head[20] = {};
        if (GetFontData(Dc, TableTag("hhea"), 0, hhea, sizeof hhea) != sizeof hhea ||
            GetFontData(Dc, TableTag("head"), 0, head, sizeof head) != sizeof head)
            return;
        LineAscender = BigEndian16(hhea + 4, true);
        LineDescender = BigEndian16(hhea + 6, true);
        UnitsPerEm = BigEndian16(head + 18, false);
    }

    // Ascent and descent as FreeType reports them on Linux, where the layout
    // was drawn: the 'hhea' line metrics at the em size, rounded up. GDI's
    // own come from usWinAscent, which is as high as the highest accent and
    // would set every text lower than on Linux (the clock by 4 pixels).
    FontMetrics LineMetrics() const {
        const int em = static_cast<int>(Metrics.tmHeight - Metrics.tmInternalLeading);
        if (UnitsPerEm <= 0 || LineAscender <= 0 || LineDescender > 0 || em <= 0)
            return {static_cast<int>(Metrics.tmAscent), static_cast<int>(Metrics.tmDescent)};
        const auto up = [&](int units) { return (units * em + UnitsPerEm - 1) / UnitsPerEm; };
        return {up(LineAscender), up(-LineDescender)};
    }
};

FontCache::FontCache() : library_(std::make_unique<Library>()) {
    regular_ = std::make_unique<Face>(library_->Dc, false);
}

FontCache::~FontCache() {
    // The faces' fonts must not stay selected into the context they outlive.
    SelectObject(library_->Dc, GetStockObject(SYSTEM_FONT));
}

FontCache::Face& FontCache::FaceFor(const Font& font) {
    if (!font.Bold) return *regular_;
    if (!bold_) bold_ = std::make_unique<Face>(library_->Dc, true);
    return *bold_;
}

// GDI is part of every Windows process and the face is the executable's own:
// there is nothing to unmap.
bool FontCache::Unload() { return false; }

FontMetrics FontCache::MetricsOf(const Font& font) {
    const auto key = std::make_pair(font.Bold, font.Height);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
    Face& face = FaceFor(font);
    face.Use(font);
    return metrics_.emplace(key, face.LineMetrics()).first->second;
}

const Glyph& FontCache::FindOrMake(const Font& font, char32_t code) {
    const auto key = std::make_tuple(font.Bold, font.Height, code);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Face& face = FaceFor(font);
    face.Use(font);
    const HDC dc = library_->Dc;
    const std::wstring text = Utf16Of(code);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);

    Glyph glyph;
    glyph.Advance = extent.cx;
    // Room on both sides for italic and kerned overhangs.
    const int pad = static_cast<int>(face.Metrics.tmHeight) / 2 + 2;
    const int width = extent.cx + 2 * pad;
    const int height = std::max<int>(1, face.Metrics.tmHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas == nullptr) throw FontError("cannot create a bitmap for text");
    HGDIOBJ previous = SelectObject(dc, canvas);
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(width) * height, 0u);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(dc, pad, 0, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();

    // The glyph is the smallest box holding all of its ink.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[y * width + x] & 0xFFFFFF) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right >= left) {
        glyph.Left = left - pad;
        glyph.Top = static_cast<int>(face.Metrics.tmAscent) - top;
        glyph.Width = right - left + 1;
        glyph.Height = bottom - top + 1;
        glyph.Coverage.resize(static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Height));
        for (int y = 0; y < glyph.Height; ++y)
            for (int x = 0; x < glyph.Width; ++x) {
                const std::uint32_t p = pixels[(top + y) * width + left + x];
                // Grey anti-aliasing gives equal channels; take the brightest in case it is not.
                glyph.Coverage[static_cast<std::size_t>(y * glyph.Width + x)] = static_cast<std::uint8_t>(
                    std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
            }
    }
    SelectObject(dc, previous);
    DeleteObject(canvas);
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

}  // namespace toolkit
