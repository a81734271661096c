#include "toolkit/image/remembered_picture.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/cache_files.h"
#include "platform/posix/sealed_cache.h"

namespace toolkit {

namespace {

constexpr std::string_view kKind = "vespra picture 1";
constexpr char kFile[] = "picture";
// The decoder's own limit on each side.
constexpr std::int32_t kMaxSide = 4096;
// Far above the program's background (250 x 249); a larger picture is not kept.
constexpr std::size_t kMaxBytes = 4 << 20;

std::string_view AsText(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::optional<Bitmap> RememberedPicture(std::span<const std::uint8_t> data) {
    // The file is read into what becomes the picture's own pixels, not into
    // a buffer they are then copied out of: a second picture's worth of
    // fresh pages is what a start would wait for.
    std::vector<Pixel> storage;
    const std::optional<std::string_view> bytes = platform::ReadCacheFileInto(kFile, kMaxBytes, storage);
    if (!bytes) return std::nullopt;
    const auto sealed = platform::OpenSealedCache(kKind, *bytes);
    // The decoder is where the loader found it then; its stamp tells whether it is still that one.
    if (!sealed || sealed->Sources.size() != 2 ||
        !platform::SourcesStillHold(sealed->Sources, {platform::OwnExecutable(), sealed->Sources[1].Path}))
        return std::nullopt;
    platform::PayloadReader in(sealed->Payload);
    std::uint64_t size = 0;
    std::string_view madeOf, pixels;
    std::int32_t width = 0, height = 0;
    if (!in.Get(size) || size != data.size() || !in.GetBytes(data.size(), madeOf) || madeOf != AsText(data) ||
        !in.Get(width) || !in.Get(height) || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        !in.GetBytes(sizeof(Pixel) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), pixels) ||
        !in.AtEnd())
        return std::nullopt;
    // Moved to the front of the buffer, over the header it no longer needs.
    std::memmove(storage.data(), pixels.data(), pixels.size());
    storage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return Bitmap(width, height, std::move(storage));
}

void RememberPicture(std::span<const std::uint8_t> data, const Bitmap& picture, const std::string& decoder) {
    const auto sources = platform::StampSources({platform::OwnExecutable(), decoder});
    if (!sources || picture.Width() <= 0 || picture.Height() <= 0) return;
    const std::string sealed = SealPicture(*sources, data, picture);
    if (sealed.size() <= kMaxBytes) platform::StoreCacheFile(kFile, sealed);
}

std::string SealPicture(const std::vector<platform::CacheSource>& sources, std::span<const std::uint8_t> data,
                        const Bitmap& picture) {
    platform::PayloadWriter out;
    out.Put(static_cast<std::uint64_t>(data.size()));
    out.PutBytes(AsText(data));
    out.Put(static_cast<std::int32_t>(picture.Width()));
    out.Put(static_cast<std::int32_t>(picture.Height()));
    const std::vector<Pixel>& pixels = picture.Pixels();
    out.PutBytes({reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(Pixel)});
    return platform::SealCache(kKind, sources, out.Bytes());
}

}  // namespace toolkit
