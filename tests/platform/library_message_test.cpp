// A library loaded on demand that is broken or foreign is named in the
// message with the Debian package that has it, as libjpeg's and fontconfig's are.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>

#include "platform/posix/sd_bus_library.h"

namespace {

TEST(LibraryMessage, ABrokenLibsystemdIsNamedWithItsPackage) {
    // The child starts afresh, so the loader reads the path anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("LD_LIBRARY_PATH", VESPRA_NOT_LIBSYSTEMD_DIR, 1);
    EXPECT_EXIT(
        {
            try {
                platform::posix::LoadedBus bus;
            } catch (const platform::LibraryError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^cannot load libsystemd \\(Debian package libsystemd0\\): libsystemd\\.so\\.0 has no sd_bus_open_system");
    unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
