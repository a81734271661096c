/*
 * Packs the metrics and glyph maps into one sealed string of bytes and unpacks it again. The
 * payload is a count and its metrics records, then a count and its glyph records, so SealGlyphs
 * and the reading side (OpenGlyphs with GetGlyph) must agree on the order and width of every
 * field. The stamped sources travel beside the payload; GlyphSourcesNow and GlyphSourcesHold list
 * them in one fixed order.
 */
#include "toolkit/text/glyph_cache_file.h"

#include <cstdint>

namespace toolkit {

namespace {

constexpr std::string_view kKind = "vespra glyphs 1";
// Nothing the program draws comes near these; larger values mean damage.
constexpr std::uint32_t kMaxCount = 1u << 16;
constexpr std::int32_t kMaxSide = 4096;

// Reads one record in the order SealGlyphs writes it. False means the data ended early, a value is
// out of range or the key is already in the map.
bool GetGlyph(platform::PayloadReader& in, GlyphMap& glyphs) {
    std::uint8_t bold = 0;
    std::int32_t height = 0, left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::uint32_t code = 0;
    if (!in.Get(bold) || bold > 1 || !in.Get(height) || !in.Get(code) || !in.Get(left) || !in.Get(top) ||
        !in.Get(width) || !in.Get(rows) || !in.Get(advance))
        return false;
    // Checked before the multiplication below: a negative side cast to size_t would become
    // enormous, while 4096 * 4096 is at most 16777216 bytes.
    if (width < 0 || rows < 0 || width > kMaxSide || rows > kMaxSide) return false;
    std::string_view coverage;
    if (!in.GetBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), coverage)) return false;
    Glyph glyph{left, top, width, rows, advance, std::vector<std::uint8_t>(coverage.begin(), coverage.end())};
    return glyphs.emplace(std::make_tuple(bold == 1, int{height}, static_cast<char32_t>(code)), std::move(glyph)).second;
}

}  // namespace

std::string SealGlyphs(const std::vector<platform::CacheSource>& sources, const MetricsMap& metrics,
                       const GlyphMap& glyphs) {
    platform::PayloadWriter out;
    out.Put(static_cast<std::uint32_t>(metrics.size()));
    for (const auto& [key, m] : metrics) {
        out.Put(static_cast<std::uint8_t>(key.first ? 1 : 0));
        out.Put(static_cast<std::int32_t>(key.second));
        out.Put(static_cast<std::int32_t>(m.Ascent));
        out.Put(static_cast<std::int32_t>(m.Descent));
    }
    out.Put(static_cast<std::uint32_t>(glyphs.size()));
    for (const auto& [key, glyph] : glyphs) {
        out.Put(static_cast<std::uint8_t>(std::get<0>(key) ? 1 : 0));
        out.Put(static_cast<std::int32_t>(std::get<1>(key)));
        out.Put(static_cast<std::uint32_t>(std::get<2>(key)));
        for (const int value : {glyph.Left, glyph.Top, glyph.Width, glyph.Height, glyph.Advance})
            out.Put(static_cast<std::int32_t>(value));
        // No field of the record gives this size separately: the reader asks for Width * Height
        // bytes, so a 10 by 12 glyph must hold exactly 120.
        out.PutBytes(std::string_view(reinterpret_cast<const char*>(glyph.Coverage.data()), glyph.Coverage.size()));
    }
    return platform::SealCache(kKind, sources, out.Bytes());
}

// Everything is gathered in a local result, so a failure halfway hands out nothing. The sources
// are returned unchecked; whether they still hold is for GlyphSourcesHold to say.
std::optional<StoredGlyphs> OpenGlyphs(std::string_view bytes) {
    const std::optional<platform::SealedCache> sealed = platform::OpenSealedCache(kKind, bytes);
    if (!sealed) return std::nullopt;
    platform::PayloadReader in(sealed->Payload);
    StoredGlyphs stored;
    stored.Sources = sealed->Sources;
    std::uint32_t count = 0;
    if (!in.Get(count) || count > kMaxCount) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t bold = 0;
        std::int32_t height = 0, ascent = 0, descent = 0;
        if (!in.Get(bold) || bold > 1 || !in.Get(height) || !in.Get(ascent) || !in.Get(descent)) return std::nullopt;
        // The writer walks a map, where no key occurs twice, so a repeated one means damage.
        if (!stored.Metrics.emplace(std::make_pair(bold == 1, int{height}), FontMetrics{ascent, descent}).second)
            return std::nullopt;
    }
    if (!in.Get(count) || count > kMaxCount) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!GetGlyph(in, stored.Glyphs)) return std::nullopt;
    if (!in.AtEnd()) return std::nullopt;
    return stored;
}

std::optional<std::vector<platform::CacheSource>> GlyphSourcesNow(const std::string& freetype,
                                                                  const std::string& regular, const std::string& bold) {
    // The order matters: GlyphSourcesHold lists the same four and takes the FreeType path from
    // index 1.
    return platform::StampSources({platform::OwnExecutable(), freetype, regular, bold});
}

bool GlyphSourcesHold(const std::vector<platform::CacheSource>& sources, const std::string& regular,
                      const std::string& bold) {
    // FreeType is where the loader found it then; its stamp tells whether it is still that one.
    if (sources.size() != 4) return false;
    return platform::SourcesStillHold(sources, {platform::OwnExecutable(), sources[1].Path, regular, bold});
}

}  // namespace toolkit
