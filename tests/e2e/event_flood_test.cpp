// Floods of events that any client can send the real program, one kind at a
// time, over the moment the countdown reaches zero: the power-off request must
// still go out on time, and the program's memory must not grow with the flood.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::Journey;
using e2e::kResidentSizeIsTheProgramsOwn;
using e2e::kTimingIsTheProgramsOwn;

// From "000004": the request goes on the tick after the clock shows zero.
constexpr auto kCountdown = 5s;
constexpr long kSlackKiB = 4096;

// How late the power-off may come under the flood. Requests for the
// selection's contents are the one kind the server makes itself, an event
// written on its own for each request: reading them costs the program more
// than making them costs the server, and Xlib reads until the socket runs
// dry, so a round can last over a second (1.2 to 1.7 s seen, 1 run in 10).
std::chrono::milliseconds AllowedDelay(const std::string& kind) { return kind == "convert" ? 3000ms : 1000ms; }

class EventFlood : public ::testing::TestWithParam<const char*> {};

TEST_P(EventFlood, ThePowerOffComesOnTimeAndMemoryStays) {
    Journey journey(false);
    journey.WriteStartTimeFile("000004");
    journey.Launch();
    // The countdown started before the window showed.
    const Clock::time_point due = Clock::now() + kCountdown;
    std::this_thread::sleep_for(1000ms);
    const long before = journey.ResidentKiB();
    ASSERT_GT(before, 0);
    journey.LaunchOther({VESPRA_FLOOD_CLIENT, GetParam(), std::to_string(journey.MainWindow())});
    long peak = before;
    while (journey.PowerOffRequests() == 0 && Clock::now() < due + 10s) {
        peak = std::max(peak, journey.ResidentKiB());
        std::this_thread::sleep_for(20ms);
    }
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - due);
    peak = std::max(peak, journey.ResidentKiB());
    std::printf("flood %s: PowerOff %s %lld ms after due, resident %ld KiB before, %ld KiB at most\n", GetParam(),
                journey.PowerOffRequests() > 0 ? "at most" : "not yet", static_cast<long long>(late.count()), before,
                peak);
    if (kTimingIsTheProgramsOwn) {
        EXPECT_EQ(journey.PowerOffRequests(), 1);
        EXPECT_LE(late, AllowedDelay(GetParam()));
    }
    if (kResidentSizeIsTheProgramsOwn) {
        EXPECT_LE(peak - before, kSlackKiB) << "from " << before << " KiB to " << peak << " KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(, EventFlood,
                         ::testing::Values("show", "wrong-format-show", "ping", "key", "motion", "configure",
                                           "property", "convert"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
