// What tells one version of a file from another without reading it: where it
// lies on which device, its size and when it was last written. A cache made
// from files holds their stamps and is trusted only while they still match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (links followed); nothing when there is none.
std::optional<FileStamp> StampOf(const std::string& path);

// The path of the running program's executable; empty when it cannot be told.
std::string OwnExecutable();

}  // namespace platform
