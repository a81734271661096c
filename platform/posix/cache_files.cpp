/*
 * Keeps files in a directory of its own under the user's cache directory. Both readers go through
 * ReadInto, which opens the file, settles how much to read and has a callback supply the buffer,
 * so one fills a string and the other the caller's words. No base directory, a file that does not
 * open and a failed read all give nothing.
 */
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

// Reads at most `limit` bytes of the file into a buffer that `grow` makes at
// least its size and returns; how many were read.
template <typename Grow>
std::optional<std::size_t> ReadInto(std::string_view name, std::size_t limit, Grow grow) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory) return std::nullopt;
    // Only as much as the file holds: the limit may be far larger.
    const std::unique_ptr<RegularFile> file = RegularFile::Open(JoinPath(*directory, name));
    if (!file) return std::nullopt;
    // Compared in 64 bits before narrowing. With a limit of 4096, a 10000-byte file asks for 4096
    // bytes and a 100-byte file for 100.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), limit));
    const ssize_t got = file->ReadAt(0, grow(size), size);
    if (got < 0) return std::nullopt;
    return static_cast<std::size_t>(got);
}

}  // namespace

std::optional<std::string> ReadCacheFile(std::string_view name, std::size_t limit) {
    std::string bytes;
    const std::optional<std::size_t> got = ReadInto(name, limit, [&](std::size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
    if (!got) return std::nullopt;
    // A read may return less than was asked for; the zeros left by the first resize must not pass
    // for contents.
    bytes.resize(*got);
    return bytes;
}

std::optional<std::string_view> ReadCacheFileInto(std::string_view name, std::size_t limit,
                                                  std::vector<std::uint32_t>& storage) {
    const std::optional<std::size_t> got = ReadInto(name, limit, [&](std::size_t size) {
        // Rounded up to whole words: 10 bytes take (10 + 3) / 4 = 3.
        storage.resize((size + sizeof storage[0] - 1) / sizeof storage[0]);
        return storage.data();
    });
    if (!got) return std::nullopt;
    // Valid only until `storage` is resized or destroyed.
    return std::string_view(reinterpret_cast<const char*>(storage.data()), *got);
}

void StoreCacheFile(std::string_view name, std::string_view contents) {
    const std::optional<std::string> directory = CacheDirectory();
    if (!directory || EnsureDirectory(*directory) != 0) return;
    ReplaceFileContents(JoinPath(*directory, name), contents);
}

}  // namespace platform
