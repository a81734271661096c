// Answers the program can work out again but keeps so that it starts faster,
// one small file each in $XDG_CACHE_HOME/vespra (or $HOME/.cache/vespra).
// Losing or damaging one costs only time: readers check what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file's contents, at most `limit` bytes of them; nothing when there is none.
std::optional<std::string> ReadCacheFile(std::string_view name, std::size_t limit = 4096);

// The same, read into `storage`, grown to hold them, and seen through the
// view: a reader that keeps a large part of a file keeps it where it was
// read, instead of in a copy of its own.
std::optional<std::string_view> ReadCacheFileInto(std::string_view name, std::size_t limit,
                                                  std::vector<std::uint32_t>& storage);

// Best effort: a cache that cannot be written is simply not kept.
void StoreCacheFile(std::string_view name, std::string_view contents);

}  // namespace platform
