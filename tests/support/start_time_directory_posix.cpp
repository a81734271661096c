/*
 * Points XDG_CONFIG_HOME at the directory for the whole process, replacing any earlier value.
 */
#include "tests/support/start_time_directory.h"

#include <stdlib.h>

namespace testing_support {

void UseWindowsDirectory(const std::filesystem::path& directory) {
    setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
}

}  // namespace testing_support
