#include "platform/posix/cache_files.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/files.h"
#include "platform/posix/regular_file.h"
#include "platform/posix/user_directories.h"
#include "platform/windows_directory.h"

namespace platform {

namespace {

std::optional<std::string> CacheDirectory() {
    const std::optional<std::string> base = UserCacheDirectory();
    if (!base) return std::nullopt;
    return JoinPath(*base, "vespra");
}

}  // namespace

std::optional<std::string> ReadCacheFile(std::string_view name, std::size_t limit) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory) return std::nullopt;
    // Only as much as the file holds: the limit may be far larger.
    const std::unique_ptr<RegularFile> file = RegularFile::Open(JoinPath(*directory, name));
    if (!file) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), limit)), '\0');
    const ssize_t got = file->ReadAt(0, bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

void StoreCacheFile(std::string_view name, std::string_view contents) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory || EnsureDirectory(*directory) != 0) return;
    ReplaceFileContents(JoinPath(*directory, name), contents);
}

}  // namespace platform
