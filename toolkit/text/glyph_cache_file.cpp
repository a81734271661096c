#include "toolkit/text/glyph_cache_file.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace toolkit {

namespace {

// The machine's own byte order and sizes: the cache never leaves the machine.
constexpr char kMagic[8] = {'V', 'e', 's', 'p', 'G', 'l', 'y', '1'};
// Nothing the program draws comes near these; larger values mean damage.
constexpr std::uint32_t kMaxCount = 1u << 16;
constexpr std::uint32_t kMaxPath = 4096;
constexpr std::int32_t kMaxSide = 4096;

// FNV-1a over the bytes before it.
std::uint64_t Checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

class Writer {
public:
    template <typename T>
    void Put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutBytes(std::string_view bytes) { bytes_.append(bytes); }
    std::string Finish() {
        Put(Checksum(bytes_));
        return std::move(bytes_);
    }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        if (bytes_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool GetBytes(std::size_t count, std::string_view& out) {
        if (bytes_.size() - at_ < count) return false;
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool GetCount(Reader& in, std::uint32_t& count) { return in.Get(count) && count <= kMaxCount; }

bool GetSource(Reader& in, GlyphSource& source) {
    std::uint32_t length = 0;
    std::string_view path;
    if (!in.Get(length) || length == 0 || length > kMaxPath || !in.GetBytes(length, path)) return false;
    source.Path = path;
    platform::FileStamp& s = source.Stamp;
    return in.Get(s.Device) && in.Get(s.Inode) && in.Get(s.Size) && in.Get(s.ModifiedNs);
}

bool GetGlyph(Reader& in, StoredGlyphs& glyphs) {
    std::uint8_t bold = 0;
    std::int32_t height = 0, left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::uint32_t code = 0;
    if (!in.Get(bold) || bold > 1 || !in.Get(height) || !in.Get(code) || !in.Get(left) || !in.Get(top) ||
        !in.Get(width) || !in.Get(rows) || !in.Get(advance))
        return false;
    if (width < 0 || rows < 0 || width > kMaxSide || rows > kMaxSide) return false;
    std::string_view coverage;
    if (!in.GetBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), coverage)) return false;
    Glyph glyph{left, top, width, rows, advance, std::vector<std::uint8_t>(coverage.begin(), coverage.end())};
    return glyphs.Glyphs.emplace(std::make_tuple(bold == 1, height, static_cast<char32_t>(code)), std::move(glyph))
        .second;
}

}  // namespace

std::string EncodeGlyphs(const std::vector<GlyphSource>& sources, const MetricsMap& metrics, const GlyphMap& glyphs) {
    Writer out;
    out.PutBytes(std::string_view(kMagic, sizeof kMagic));
    out.Put(static_cast<std::uint32_t>(sources.size()));
    for (const GlyphSource& source : sources) {
        out.Put(static_cast<std::uint32_t>(source.Path.size()));
        out.PutBytes(source.Path);
        out.Put(source.Stamp.Device);
        out.Put(source.Stamp.Inode);
        out.Put(source.Stamp.Size);
        out.Put(source.Stamp.ModifiedNs);
    }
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
        out.PutBytes(std::string_view(reinterpret_cast<const char*>(glyph.Coverage.data()), glyph.Coverage.size()));
    }
    return out.Finish();
}

std::optional<StoredGlyphs> DecodeGlyphs(std::string_view bytes) {
    std::uint64_t sum = 0;
    if (bytes.size() < sizeof kMagic + sizeof sum || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - sizeof sum);
    std::memcpy(&sum, bytes.data() + body.size(), sizeof sum);
    if (sum != Checksum(body)) return std::nullopt;

    Reader in(body.substr(sizeof kMagic));
    StoredGlyphs glyphs;
    std::uint32_t count = 0;
    if (!GetCount(in, count)) return std::nullopt;
    glyphs.Sources.resize(count);
    for (GlyphSource& source : glyphs.Sources)
        if (!GetSource(in, source)) return std::nullopt;
    if (!GetCount(in, count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t bold = 0;
        std::int32_t height = 0, ascent = 0, descent = 0;
        if (!in.Get(bold) || bold > 1 || !in.Get(height) || !in.Get(ascent) || !in.Get(descent)) return std::nullopt;
        if (!glyphs.Metrics.emplace(std::make_pair(bold == 1, int{height}), FontMetrics{ascent, descent}).second)
            return std::nullopt;
    }
    if (!GetCount(in, count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!GetGlyph(in, glyphs)) return std::nullopt;
    if (!in.AtEnd()) return std::nullopt;
    return glyphs;
}

std::optional<std::vector<GlyphSource>> CurrentSources(const std::string& freetype, const std::string& regular,
                                                       const std::string& bold) {
    std::vector<GlyphSource> sources;
    for (const std::string& path : {platform::OwnExecutable(), freetype, regular, bold}) {
        if (path.empty()) return std::nullopt;
        const std::optional<platform::FileStamp> stamp = platform::StampOf(path);
        if (!stamp) return std::nullopt;
        sources.push_back({path, *stamp});
    }
    return sources;
}

bool SourcesStillHold(const std::vector<GlyphSource>& stored, const std::string& regular, const std::string& bold) {
    // The program, FreeType, then the two weights, as CurrentSources lists them.
    if (stored.size() != 4 || stored[0].Path != platform::OwnExecutable() || stored[2].Path != regular ||
        stored[3].Path != bold)
        return false;
    for (const GlyphSource& source : stored)
        if (platform::StampOf(source.Path) != source.Stamp) return false;
    return true;
}

}  // namespace toolkit
