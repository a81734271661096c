#include "platform/posix/cache_files.h"

#include "platform/files.h"
#include "platform/posix/user_directories.h"
#include "platform/windows_directory.h"

namespace platform {

namespace {

constexpr std::size_t kMaxCacheBytes = 4096;

std::optional<std::string> CacheDirectory() {
    const std::optional<std::string> base = UserCacheDirectory();
    if (!base) return std::nullopt;
    return JoinPath(*base, "vespra");
}

}  // namespace

std::optional<std::string> ReadCacheFile(std::string_view name) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory) return std::nullopt;
    return ReadFileStart(JoinPath(*directory, name), kMaxCacheBytes);
}

void StoreCacheFile(std::string_view name, std::string_view contents) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory || EnsureDirectory(*directory) != 0) return;
    ReplaceFileContents(JoinPath(*directory, name), contents);
}

}  // namespace platform
