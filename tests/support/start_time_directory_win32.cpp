// Linked in place of the system's GetWindowsDirectoryA (the library
// vespra_windows_directory_win32 stays out of the tests that use this).
#include <cstring>
#include <string>

#include "platform/windows_directory.h"
#include "tests/support/start_time_directory.h"

namespace testing_support {

namespace {

// Empty until a test chooses one: then there is no directory at all.
std::string& Directory() {
    static std::string directory;
    return directory;
}

}  // namespace

void UseWindowsDirectory(const std::filesystem::path& directory) { Directory() = directory.string(); }

}  // namespace testing_support

namespace platform {

// The system call's contract: the length without the zero, or the size needed
// with it when `size` is too small, or 0 when there is no directory.
unsigned GetWindowsDirectoryA(char* buffer, unsigned size) {
    if (buffer == nullptr) size = 0;
    if (size > 0) buffer[0] = '\0';
    const std::string& directory = testing_support::Directory();
    if (directory.empty()) return 0;
    const auto length = static_cast<unsigned>(directory.size());
    if (length >= size) return length + 1;
    std::memcpy(buffer, directory.c_str(), length + 1);
    return length;
}

}  // namespace platform
