// The real program started under a file-size limit of zero (ulimit -f 0):
// the store of its font cache fails, and the program starts anyway, leaving
// no temporary file behind.
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
namespace fs = std::filesystem;

TEST(FileSizeLimit, AStartUnderALimitOfZeroShowsTheWindowAndLeavesNoTemporary) {
    Journey journey(false);
    // A cache of its own, empty, so that the program stores one.
    const fs::path cache = journey.ConfigDir().parent_path() / (journey.ConfigDir().filename().string() + "-cache");
    fs::create_directories(cache);
    const char* savedCache = getenv("XDG_CACHE_HOME");
    const std::string restoreCache = savedCache != nullptr ? savedCache : "";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    bool launched = true;
    try {
        journey.Launch();
    } catch (const std::exception&) {
        launched = false;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    if (savedCache != nullptr) setenv("XDG_CACHE_HOME", restoreCache.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    EXPECT_TRUE(launched) << "no window under the limit";
    EXPECT_FALSE(journey.WaitForStatus(500ms).has_value()) << "the program ended";
    int temporaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(cache)) temporaries += entry.path().extension() == ".tmp";
    EXPECT_EQ(temporaries, 0);
    fs::remove_all(cache);
}

}  // namespace
