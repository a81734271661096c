// Small whole-file operations with Windows error codes, built on the
// replaceable system calls of platform/posix/file_calls.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Up to `maxBytes` from the start of the file at `path`, fewer when the file
// is shorter; nothing when it cannot be opened or read, or is not a regular
// file (a FIFO, a device or a directory is never read or waited for).
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes);

// Creates `directory` and any missing parents with mode 0700. Returns 0 or
// the Windows error code of the failure.
int EnsureDirectory(const std::string& directory);

// Makes the file at `path` hold exactly `bytes`. A symbolic link at `path` is
// followed and stays. A regular file is replaced all or nothing: the bytes go
// to a new file beside it with its owner, group and mode, reach the disk, and
// the new file is renamed over the old one. Where the owner cannot be kept,
// the directory may not be written or the system refuses the rename, a file
// the caller may write is written in place instead. A device, FIFO or socket is written in place, never replaced
// and never waited for. What the caller may not write is refused, as writing
// it in place would be. Returns 0 or the Windows error code of the failure;
// after a failure of the replacement the old file is as it was and the new
// one is gone.
int ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace platform
