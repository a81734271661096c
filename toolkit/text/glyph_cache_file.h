// The glyphs and metrics one run made, kept in the cache directory so that a
// later start can draw the same text without loading the rasteriser. The file
// names the files the glyphs came from (the program, FreeType, the face) with
// their stamps; a reader trusts it only when every one still matches, and
// checks every byte of it, so a damaged, foreign or stale file is never used.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/file_stamp.h"
#include "toolkit/text/font_cache.h"

namespace toolkit {

struct GlyphSource {
    std::string Path;
    platform::FileStamp Stamp;

    bool operator==(const GlyphSource&) const = default;
};

using MetricsMap = std::map<std::pair<bool, int>, FontMetrics>;       // by weight and height
using GlyphMap = std::map<std::tuple<bool, int, char32_t>, Glyph>;     // by weight, height and code

struct StoredGlyphs {
    std::vector<GlyphSource> Sources;
    MetricsMap Metrics;
    GlyphMap Glyphs;
};

std::string EncodeGlyphs(const std::vector<GlyphSource>& sources, const MetricsMap& metrics, const GlyphMap& glyphs);

// Nothing unless `bytes` are exactly what EncodeGlyphs wrote.
std::optional<StoredGlyphs> DecodeGlyphs(std::string_view bytes);

// The sources that made the glyphs now: this program, the loaded FreeType and
// both weights of the face; nothing when one of them cannot be stamped.
std::optional<std::vector<GlyphSource>> CurrentSources(const std::string& freetype, const std::string& regular,
                                                       const std::string& bold);

// Whether glyphs made from `stored` may stand for those the face files
// `regular` and `bold` would give now.
bool SourcesStillHold(const std::vector<GlyphSource>& stored, const std::string& regular, const std::string& bold);

}  // namespace toolkit
