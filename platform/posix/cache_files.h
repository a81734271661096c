// Answers the program can work out again but keeps so that it starts faster,
// one small file each in $XDG_CACHE_HOME/vespra (or $HOME/.cache/vespra).
// Losing or damaging one costs only time: readers check what they read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The file's contents, at most `limit` bytes of them; nothing when there is none.
std::optional<std::string> ReadCacheFile(std::string_view name, std::size_t limit = 4096);

// Best effort: a cache that cannot be written is simply not kept.
void StoreCacheFile(std::string_view name, std::string_view contents);

}  // namespace platform
