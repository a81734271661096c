// The whole-file operations on Windows, with the system's own error codes
// (GetLastError) as the result: 5 access denied, 32 sharing violation,
// 112 disk full and so on.
#include "platform/files.h"

#include <string>

#include <windows.h>

#include "platform/win32/file_calls.h"

namespace platform {

namespace {

constexpr int kTemporaryNameAttempts = 100;

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Returns 0 or the error of CloseHandle.
    DWORD Close() {
        if (!Valid()) return 0;
        const BOOL closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed ? 0 : GetLastError();
    }

private:
    HANDLE handle_;
};

bool IsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    if (separator == 0 || path[separator - 1] == ':') return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::string NameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Opening the old file for writing answers whether we may replace it as
// writing it in place would: read-only (5), in use by another program (32),
// a directory at its place (5).
DWORD ProbeExisting(const std::string& target) {
    // Said outright as well: Wine running as root would open the file anyway.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return ERROR_ACCESS_DENIED;
    FileHandle file(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    return file.Close();
}

DWORD WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return GetLastError();
        // A write that takes nothing would loop for ever; the disk is full.
        if (written == 0) return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return 0;
}

// Not all or nothing: a failure or a power cut halfway can leave the file
// cut short, which the next start reads as no stored time. Only where the
// replacement cannot happen at all.
DWORD WriteInPlace(const std::string& target, std::string_view bytes) {
    FileHandle file(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return GetLastError();
    DWORD error = WriteAll(file.Get(), bytes);
    if (error == 0 && !SetEndOfFile(file.Get())) error = GetLastError();
    if (error == 0 && !FlushFileBuffers(file.Get())) error = GetLastError();
    if (const DWORD closeError = file.Close(); error == 0) error = closeError;
    return error;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

FileCalls& ActiveFileCalls() {
    static FileCalls calls{&::MoveFileExA};
    return calls;
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes) {
    // Shared with readers only: a file another program holds open for
    // writing may be half written and is not read.
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    std::size_t count = 0;
    while (count < maxBytes) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + count, static_cast<DWORD>(maxBytes - count), &got, nullptr))
            return std::nullopt;
        if (got == 0) break;
        count += got;
    }
    bytes.resize(count);
    return bytes;
}

int EnsureDirectory(const std::string& directory) {
    const std::string path = StripTrailingSeparators(directory);
    if (IsDirectory(path)) return 0;
    if (CreateDirectoryA(path.c_str(), nullptr)) return 0;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return IsDirectory(path) ? 0 : ERROR_ACCESS_DENIED;
    if (error != ERROR_PATH_NOT_FOUND) return static_cast<int>(error);
    const std::string parent = StripTrailingSeparators(DirectoryOf(path));
    if (parent == path || parent == ".") return ERROR_PATH_NOT_FOUND;
    if (const int parentError = EnsureDirectory(parent)) return parentError;
    if (CreateDirectoryA(path.c_str(), nullptr)) return 0;
    error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsDirectory(path)) return 0;
    return static_cast<int>(error);
}

// The bytes go to a new file beside the old one, reach the disk, and the new
// file replaces the old one in one move. Where Windows refuses the new file
// or the move but the old file may be written (the probe said so), it is
// written in place, as a plain store would.
int ReplaceFileContents(const std::string& path, std::string_view bytes) {
    if (const DWORD error = ProbeExisting(path)) return static_cast<int>(error);
    const bool existed = Exists(path);
    static unsigned serial = 0;
    const std::string prefix = DirectoryOf(path) + (DirectoryOf(path).back() == '\\' ? "" : "\\") + NameOf(path) + ".";
    std::string temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && created == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + ".tmp";
        created = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            const DWORD error = GetLastError();
            return static_cast<int>(existed && error == ERROR_ACCESS_DENIED ? WriteInPlace(path, bytes) : error);
        }
    }
    if (created == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;
    FileHandle file(created);
    DWORD error = WriteAll(file.Get(), bytes);
    if (error == 0 && !FlushFileBuffers(file.Get())) error = GetLastError();
    if (const DWORD closeError = file.Close(); error == 0) error = closeError;
    if (error != 0) {
        DeleteFileA(temporary.c_str());
        return static_cast<int>(error);
    }
    if (ActiveFileCalls().MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    error = GetLastError();
    DeleteFileA(temporary.c_str());
    return static_cast<int>(existed ? WriteInPlace(path, bytes) : error);
}

}  // namespace platform
