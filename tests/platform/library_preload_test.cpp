// A library loaded beside the caller: the caller's own load then finds it,
// and once both let go nothing of it stays. A missing one changes nothing.
#include <dlfcn.h>
#include <poll.h>

#include <gtest/gtest.h>

#include "platform/posix/dynamic_library.h"
#include "platform/posix/library_preload.h"

namespace {

using platform::DynamicLibrary;
using platform::posix::LibraryPreload;

// An empty library of the tests' own, linked by nothing here. Debian's
// libsystemd will not do: from trixie on it is marked NODELETE and stays
// loaded whatever lets it go.
constexpr char kLibrary[] = VESPRA_EMPTY_LIBRARY;

bool Loaded(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

TEST(LibraryPreloadTest, TheCallersLoadFindsItAndNothingStaysOnceBothLetGo) {
    ASSERT_FALSE(Loaded(kLibrary));
    {
        LibraryPreload preload(kLibrary);
        const DynamicLibrary library(kLibrary);
        EXPECT_EQ(library.Path(), kLibrary);
    }
    EXPECT_FALSE(Loaded(kLibrary));
    { LibraryPreload unused(kLibrary); }
    EXPECT_FALSE(Loaded(kLibrary)) << "a preload nobody used";
}

TEST(LibraryPreloadTest, ItsDescriptorTurnsReadableWhenTheLoadingIsDone) {
    LibraryPreload preload(kLibrary);
    pollfd watched{preload.Descriptor(), POLLIN, 0};
    ASSERT_GE(watched.fd, 0);
    EXPECT_EQ(poll(&watched, 1, 10000), 1);
    EXPECT_TRUE(preload.Done());
    EXPECT_TRUE(Loaded(kLibrary));
    EXPECT_EQ(poll(&watched, 1, 0), 1) << "and stays readable";
}

TEST(LibraryPreloadTest, AMissingLibraryIsStillTheCallersErrorToReport) {
    const char* missing = "libvespra-missing.so.0";
    LibraryPreload preload(missing);
    EXPECT_THROW(DynamicLibrary{missing}, platform::LibraryError);
}

}  // namespace
