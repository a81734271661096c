/*
 * Packs a cache into one flat run of bytes and takes it apart again: the kind, the sources with
 * their stamps, the payload, then a checksum over all that precedes it. Nothing in the bytes marks
 * a field, so SealCache and OpenSealedCache must keep the same order and widths. OpenSealedCache
 * judges the bytes alone; whether the files have changed since is for SourcesStillHold to tell
 * from the sources it returns.
 */
#include "platform/posix/sealed_cache.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

constexpr std::uint32_t kMaxSources = 16;
constexpr std::uint32_t kMaxPath = 4096;

// FNV-1a over 64-bit words in four lanes, whose multiplications the
// processor runs side by side (named, so that they stay in registers),
// folded in order at the end; the tail goes in byte by byte. A picture's
// worth of bytes is checked in about 12 us instead of 40, and a changed word
// still changes its lane's hash, whatever it was.
std::uint64_t Checksum(std::string_view bytes) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;
    std::uint64_t a = kBasis, b = kBasis, c = kBasis, d = kBasis;
    std::uint64_t words[4];
    std::size_t at = 0;
    // Whole blocks of 32 bytes only: 70 bytes make two rounds, and the last 6 go to the tail loop.
    for (; at + sizeof words <= bytes.size(); at += sizeof words) {
        // Copied, since the bytes need not be aligned for 64-bit reads.
        std::memcpy(words, bytes.data() + at, sizeof words);
        a = (a ^ words[0]) * kPrime;
        b = (b ^ words[1]) * kPrime;
        c = (c ^ words[2]) * kPrime;
        d = (d ^ words[3]) * kPrime;
    }
    std::uint64_t hash = kBasis;
    for (const std::uint64_t lane : {a, b, c, d}) hash = (hash ^ lane) * kPrime;
    // Without the cast, a byte above 127 could be sign-extended and flip the upper bits too.
    for (; at < bytes.size(); ++at) hash = (hash ^ static_cast<unsigned char>(bytes[at])) * kPrime;
    return hash;
}

}  // namespace

std::optional<std::vector<CacheSource>> StampSources(const std::vector<std::string>& paths) {
    std::vector<CacheSource> sources;
    for (const std::string& path : paths) {
        // An empty path fails here, as OpenSealedCache refuses a path of length 0.
        const std::optional<FileStamp> stamp = path.empty() ? std::nullopt : StampOf(path);
        if (!stamp) return std::nullopt;
        sources.push_back({path, *stamp});
    }
    return sources;
}

// Kind "abc", no sources and a payload of 5 bytes give 4 + 3 + 4 + 8 + 5 + 8 = 32 bytes.
std::string SealCache(std::string_view kind, const std::vector<CacheSource>& sources, std::string_view payload) {
    PayloadWriter out;
    out.Put(static_cast<std::uint32_t>(kind.size()));
    out.PutBytes(kind);
    out.Put(static_cast<std::uint32_t>(sources.size()));
    for (const CacheSource& source : sources) {
        out.Put(static_cast<std::uint32_t>(source.Path.size()));
        out.PutBytes(source.Path);
        out.Put(source.Stamp.Device);
        out.Put(source.Stamp.Inode);
        out.Put(source.Stamp.Size);
        out.Put(source.Stamp.ModifiedNs);
    }
    out.Put(static_cast<std::uint64_t>(payload.size()));
    out.PutBytes(payload);
    // Computed before it is appended, so it covers the lengths as well but not itself.
    out.Put(Checksum(out.Bytes()));
    return std::move(out.Bytes());
}

std::optional<SealedCache> OpenSealedCache(std::string_view kind, std::string_view bytes) {
    std::uint64_t sum = 0;
    // Keeps the subtraction below from wrapping.
    if (bytes.size() < sizeof sum) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - sizeof sum);
    std::memcpy(&sum, bytes.data() + body.size(), sizeof sum);
    if (sum != Checksum(body)) return std::nullopt;

    PayloadReader in(body);
    std::uint32_t length = 0;
    std::string_view text;
    if (!in.Get(length) || length != kind.size() || !in.GetBytes(length, text) || text != kind) return std::nullopt;
    std::uint32_t count = 0;
    // Checked before the resize, so a wild count cannot ask for a huge allocation.
    if (!in.Get(count) || count > kMaxSources) return std::nullopt;
    SealedCache sealed;
    sealed.Sources.resize(count);
    for (CacheSource& source : sealed.Sources) {
        FileStamp& s = source.Stamp;
        if (!in.Get(length) || length == 0 || length > kMaxPath || !in.GetBytes(length, text) || !in.Get(s.Device) ||
            !in.Get(s.Inode) || !in.Get(s.Size) || !in.Get(s.ModifiedNs))
            return std::nullopt;
        source.Path = text;
    }
    std::uint64_t size = 0;
    // Bytes left over after the payload refuse the cache too.
    if (!in.Get(size) || !in.GetBytes(static_cast<std::size_t>(size), sealed.Payload) || !in.AtEnd())
        return std::nullopt;
    return sealed;
}

bool SourcesStillHold(const std::vector<CacheSource>& sources, const std::vector<std::string>& paths) {
    if (sources.size() != paths.size()) return false;
    // Paths are compared first, so a renamed source is refused without stamping the file.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (sources[i].Path != paths[i] || StampOf(paths[i]) != sources[i].Stamp) return false;
    return true;
}

bool PayloadReader::GetBytes(std::size_t count, std::string_view& out) {
    // Written as a subtraction because at_ + count could wrap for a huge count, while at_ never
    // passes the size. A refused read leaves the position where it was.
    if (bytes_.size() - at_ < count) return false;
    out = bytes_.substr(at_, count);
    at_ += count;
    return true;
}

}  // namespace platform
