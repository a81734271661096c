// Points the program's start-time file at a test's own directory: from now on
// GetWindowsDirectoryA reports `directory`. Linux does it through
// $XDG_CONFIG_HOME and the real call (start_time_directory_posix.cpp); on
// Windows the test links a stand-in for the call (start_time_directory_win32.cpp),
// so no test ever touches the system's Windows directory.
#pragma once

#include <filesystem>

namespace testing_support {

void UseWindowsDirectory(const std::filesystem::path& directory);

}  // namespace testing_support
