// A cache file made from other files: it names them with their stamps, and
// holds a payload under a checksum. A reader trusts the payload only when the
// checksum holds and every file named still has its stamp, so a damaged,
// foreign or stale cache is never used. The machine's own byte order and
// sizes are used: a cache never leaves the machine that wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/file_stamp.h"

namespace platform {

struct CacheSource {
    std::string Path;
    FileStamp Stamp;

    bool operator==(const CacheSource&) const = default;
};

// The files now, in order; nothing when one of them cannot be stamped.
std::optional<std::vector<CacheSource>> StampSources(const std::vector<std::string>& paths);

std::string SealCache(std::string_view kind, const std::vector<CacheSource>& sources, std::string_view payload);

struct SealedCache {
    std::vector<CacheSource> Sources;
    std::string_view Payload;  // within the bytes given to OpenSealedCache
};

// Nothing unless `bytes` are exactly what SealCache wrote for `kind`.
std::optional<SealedCache> OpenSealedCache(std::string_view kind, std::string_view bytes);

// Whether `sources` name exactly `paths`, in order, each still with its stamp.
bool SourcesStillHold(const std::vector<CacheSource>& sources, const std::vector<std::string>& paths);

// Little pieces of a payload, read back with bounds checked.
class PayloadWriter {
public:
    template <typename T>
    void Put(T value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutBytes(std::string_view bytes) { bytes_.append(bytes); }
    std::string& Bytes() { return bytes_; }

private:
    std::string bytes_;
};

class PayloadReader {
public:
    explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        std::string_view raw;
        if (!GetBytes(sizeof value, raw)) return false;
        raw.copy(reinterpret_cast<char*>(&value), sizeof value);
        return true;
    }
    bool GetBytes(std::size_t count, std::string_view& out);
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace platform
