// A library loaded beside the caller: the caller's own load then finds it,
// and once both let go nothing of it stays. A missing one changes nothing.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/posix/dynamic_library.h"
#include "platform/posix/library_preload.h"

namespace {

using platform::DynamicLibrary;
using platform::posix::LibraryPreload;

// Linked by nothing in this test.
constexpr char kLibrary[] = "libsystemd.so.0";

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
        EXPECT_NE(library.Function<void()>("sd_bus_open_system"), nullptr);
    }
    EXPECT_FALSE(Loaded(kLibrary));
    { LibraryPreload unused(kLibrary); }
    EXPECT_FALSE(Loaded(kLibrary)) << "a preload nobody used";
}

TEST(LibraryPreloadTest, AMissingLibraryIsStillTheCallersErrorToReport) {
    const char* missing = "libvespra-missing.so.0";
    LibraryPreload preload(missing);
    EXPECT_THROW(DynamicLibrary{missing}, platform::LibraryError);
}

}  // namespace
