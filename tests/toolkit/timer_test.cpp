// The timer's schedule on the virtual clock.
#include <vector>

#include "tests/support/headless_app.h"
#include "toolkit/timer.h"

namespace {

using namespace testing_support;

// Records the virtual time of every tick. The timer is enabled on construction, and the stall test
// compares absolute times, so it relies on the clock standing at 0 then.
class TimerTest : public HeadlessApp {
public:
    toolkit::Timer timer{app, 1000ms, true};
    std::vector<long long> ticks;  // milliseconds on the virtual clock

    void SetUp() override {
        timer.OnTimer = [this](toolkit::Timer&) {
            ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(backend.Now()).count());
        };
    }
};

// Re-enabling counts from the moment of enabling: off at 1500, on again at 1800, so the next ticks
// come at 2800 and 3800, not at 2000.
TEST_F(TimerTest, TicksOnAFixedScheduleFromTheMomentItWasEnabled) {
    const struct {
        const char* name;
        std::vector<std::function<void(TimerTest&)>> steps;
        std::vector<long long> expected;
    } cases[] = {
        {"enabled from construction", {[](TimerTest& t) { t.Advance(3500ms); }}, {1000, 2000, 3000}},
        {"re-enabling starts a full interval",
         {[](TimerTest& t) { t.Advance(1500ms); },
          [](TimerTest& t) { t.timer.SetEnabled(false); },
          [](TimerTest& t) { t.Advance(300ms); },
          [](TimerTest& t) { t.timer.SetEnabled(true); },
          [](TimerTest& t) { t.Advance(2000ms); }},
         {1000, 2800, 3800}},
        {"enabling an enabled timer changes nothing",
         {[](TimerTest& t) { t.Advance(500ms); }, [](TimerTest& t) { t.timer.SetEnabled(true); },
          [](TimerTest& t) { t.Advance(600ms); }},
         {1000}},
        {"a disabled timer never ticks",
         {[](TimerTest& t) { t.timer.SetEnabled(false); }, [](TimerTest& t) { t.Advance(5000ms); }},
         {}},
    };
    for (const auto& c : cases) {
        TimerTest& self = *this;
        self.ticks.clear();
        const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(backend.Now()).count();
        // Earlier cases have moved the clock and may have left the timer off. Enabling an enabled
        // timer changes nothing, so it is turned off first to make a full interval begin at the
        // start time.
        timer.SetEnabled(false);
        timer.SetEnabled(true);
        for (const auto& step : c.steps) step(self);
        std::vector<long long> relative;
        // The clock is not reset between cases, so ticks are compared relative to the case's
        // start.
        for (long long t : ticks) relative.push_back(t - start);
        EXPECT_EQ(relative, c.expected) << c.name;
    }
}

// The stall runs from 1000 to 11500 and passes ten due times, yet gives a single tick at its end.
// The following ones count from there, at 12500 and 13500, not on the old full seconds.
TEST_F(TimerTest, AStallGivesOneTickAndANewScheduleWithoutCatchingUp) {
    Advance(1000ms);
    backend.Stall(10500ms);  // the process was stopped
    Advance(2000ms);
    EXPECT_EQ(ticks, (std::vector<long long>{1000, 11500, 12500, 13500}));
}

// Five intervals pass, but the handler turns the timer off during the first tick.
TEST_F(TimerTest, AHandlerCanDisableItsOwnTimer) {
    timer.OnTimer = [this](toolkit::Timer& sender) {
        ticks.push_back(0);
        sender.SetEnabled(false);
    };
    Advance(5000ms);
    EXPECT_EQ(ticks.size(), 1u);
}

}  // namespace
