// The glyphs and metrics one run made, kept in the cache directory so that a
// later start can draw the same text without loading the rasteriser. The file
// is sealed with the stamps of what made the glyphs (this program, FreeType,
// both weights of the face) and trusted only while every one still holds.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/sealed_cache.h"
#include "toolkit/text/font_cache.h"

namespace toolkit {

using MetricsMap = std::map<std::pair<bool, int>, FontMetrics>;       // by weight and height
using GlyphMap = std::map<std::tuple<bool, int, char32_t>, Glyph>;     // by weight, height and code

struct StoredGlyphs {
    std::vector<platform::CacheSource> Sources;
    MetricsMap Metrics;
    GlyphMap Glyphs;
};

std::string SealGlyphs(const std::vector<platform::CacheSource>& sources, const MetricsMap& metrics,
                       const GlyphMap& glyphs);

// Nothing unless `bytes` are exactly what SealGlyphs wrote.
std::optional<StoredGlyphs> OpenGlyphs(std::string_view bytes);

// What makes the glyphs now: this program, the FreeType at `freetype` and
// both weights of the face; nothing when one of them cannot be stamped.
std::optional<std::vector<platform::CacheSource>> GlyphSourcesNow(const std::string& freetype,
                                                                  const std::string& regular, const std::string& bold);

// Whether glyphs made from `sources` are those the face files `regular` and
// `bold` would give now.
bool GlyphSourcesHold(const std::vector<platform::CacheSource>& sources, const std::string& regular,
                      const std::string& bold);

}  // namespace toolkit
