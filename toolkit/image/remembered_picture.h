// A decoded picture kept in the cache directory, so that a later start shows
// it without loading the decoder. The file holds the compressed bytes it was
// made of and is sealed with the stamps of this program and of the decoder
// library; it is used only for exactly those bytes while both still hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/sealed_cache.h"
#include "toolkit/graphics/bitmap.h"

namespace toolkit {

// The picture made of `data` when one is remembered and may be trusted.
std::optional<Bitmap> RememberedPicture(std::span<const std::uint8_t> data);

// Best effort: keeps `picture`, made of `data` by the library at `decoder`.
void RememberPicture(std::span<const std::uint8_t> data, const Bitmap& picture, const std::string& decoder);

// The file that keeps `picture` made of `data` by `sources` (the program, then the decoder).
std::string SealPicture(const std::vector<platform::CacheSource>& sources, std::span<const std::uint8_t> data,
                        const Bitmap& picture);

}  // namespace toolkit
