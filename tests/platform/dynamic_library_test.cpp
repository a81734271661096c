// Libraries loaded for one use: a failure is an error that names what is
// missing, never a crash at the first call.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/dynamic_library.h"

namespace {

using platform::DynamicLibrary;
using platform::LibraryError;

std::string ErrorOf(void (*attempt)()) {
    try {
        attempt();
    } catch (const LibraryError& e) {
        return e.what();
    }
    return "no error";
}

TEST(DynamicLibraryTest, CallsWhatItFinds) {
    const DynamicLibrary libc("libc.so.6");
    EXPECT_EQ(libc.Function<decltype(std::strlen)>("strlen")("Vespra"), 6u);
}

TEST(DynamicLibraryTest, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
    EXPECT_NE(ErrorOf([] { DynamicLibrary("libvespra-missing.so.0"); }).find("libvespra-missing.so.0"),
              std::string::npos);
    EXPECT_NE(ErrorOf([] { DynamicLibrary("libc.so.6").Function<void()>("vespra_missing_function"); })
                  .find("libc.so.6 has no vespra_missing_function"),
              std::string::npos);
}

}  // namespace
