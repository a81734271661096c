// While it waits, the running program keeps none of the libraries it loads
// for one job: the rasteriser with what it pulls in, the font lookup and the
// picture decoder; and it links no libm at all. A first start with no stored
// glyphs loads FreeType for the start, for each tick that shows a digit not
// drawn yet and for a tip's text, and lets it go each time.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;

constexpr const char* kOnDemand[] = {"libfreetype", "libpng", "libz.so", "libbrotli", "libfontconfig", "libexpat",
                                     "libjpeg",     "libm.so"};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "S" and the count of times it went to sleep.
std::pair<std::string, long> SleepState(pid_t pid) {
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    const auto field = [&](const std::string& key) {
        const std::size_t at = status.find("\n" + key + ":");
        return at == std::string::npos ? std::string() : status.substr(at + key.size() + 2, status.find('\n', at + 1) - at - key.size() - 2);
    };
    std::string state = field("State");
    state.erase(0, state.find_first_not_of(" \t"));
    return {state.substr(0, 1), std::strtol(field("voluntary_ctxt_switches").c_str(), nullptr, 10)};
}

// The program's mappings read while it sleeps in its wait: asleep before and
// after the read, and not woken in between. Empty when it never held still.
std::string MapsWhileWaiting(pid_t pid) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto before = SleepState(pid);
        const std::string maps = ReadText("/proc/" + std::to_string(pid) + "/maps");
        const auto after = SleepState(pid);
        if (before.first == "S" && before == after) return maps;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

std::string OnDemandLibrariesIn(const std::string& maps) {
    std::string found;
    for (const char* library : kOnDemand)
        if (maps.find(std::string("/") + library) != std::string::npos) found += std::string(" ") + library;
    // A shared C++ runtime (a distribution's build) brings libm in itself.
    const std::string libm = " libm.so";
    if (maps.find("/libstdc++") != std::string::npos && found.ends_with(libm)) found.resize(found.size() - libm.size());
    return found;
}

class ResidentLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv("XDG_CACHE_HOME")) saved_ = value;
        cache_ = std::filesystem::temp_directory_path() / ("vespra-resident-cache-" + std::to_string(getpid()));
        std::filesystem::remove_all(cache_);
        // No glyphs stored from an earlier start: everything is rasterised.
        setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(cache_);
    }
    std::filesystem::path cache_;
    std::optional<std::string> saved_;
};

TEST_F(ResidentLibraries, NoneOfTheOnDemandLibrariesStaysMappedWhileTheProgramWaits) {
    Journey journey(false);
    journey.Launch();
    const std::string start = MapsWhileWaiting(journey.Pid());
    ASSERT_FALSE(start.empty()) << "the program never held still";
    ASSERT_NE(start.find("libX11"), std::string::npos) << "not the program's maps";
    EXPECT_EQ(OnDemandLibrariesIn(start), "") << "after the start";

    // Ticks show digits not drawn before; each one's glyphs are made and the rasteriser goes again.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(OnDemandLibrariesIn(MapsWhileWaiting(journey.Pid())), "") << "after new digits";

    journey.MoveTo(testing_support::kClose);
    journey.MoveTo({testing_support::kClose.X + 1, testing_support::kClose.Y});
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.TooltipWindow().has_value(); }, 3000ms));
    EXPECT_EQ(OnDemandLibrariesIn(MapsWhileWaiting(journey.Pid())), "") << "while a tip shows";
    EXPECT_TRUE(std::filesystem::exists(cache_ / "vespra" / "glyphs")) << "the glyphs made are kept for the next start";
}

}  // namespace
