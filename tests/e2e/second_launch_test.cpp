// A second start of the real program while one runs: the running one shows
// its window and takes the focus, the second ends at once with status 0, and
// there is still one countdown with one request at zero.
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using testing_support::kBackgroundMode;

class SecondLaunch : public ::testing::TestWithParam<bool> {
public:
    Journey journey{GetParam()};

    int VespraWindows() const {
        int count = 0;
        journey.FindWindow([&](::Window w) {
            if (journey.Probe().Read(w, "_NET_WM_NAME").Bytes == "Vespra" && journey.IsMapped(w)) ++count;
            return false;
        });
        return count;
    }
};

TEST_P(SecondLaunch, TheRunningOneShowsAndTheSecondEndsWithZero) {
    journey.WriteStartTimeFile("000006");
    journey.Launch();
    const ::Window main = journey.MainWindow();
    // Another client takes the focus; without a window manager nothing would
    // give it one, so the focus goes to the pointer's window instead.
    if (GetParam()) {
        journey.LaunchOther({"xcalc", "-geometry", "+600+400"});
    } else {
        XSetInputFocus(journey.Probe().Connection(), PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(journey.Probe().Connection(), False);
    }
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() != main && journey.ActiveWindow() != None; },
                                   3000ms));

    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 2000ms));
    EXPECT_EQ(VespraWindows(), 1);
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.PowerOffRequests() > 0; }, 9000ms));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(journey.PowerOffRequests(), 1);
}

TEST_P(SecondLaunch, AWindowHiddenInBackgroundModeShowsAgain) {
    journey.Launch();
    journey.Click(kBackgroundMode);
    ASSERT_TRUE(Journey::WaitUntil([&] { return !journey.IsMapped(journey.MainWindow()); }, 3000ms));

    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.IsMapped(journey.MainWindow()); }, 2000ms));
    if (GetParam()) {
        EXPECT_TRUE(Journey::WaitUntil([&] { return journey.InClientList(journey.MainWindow()); }, 2000ms));
    }
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == journey.MainWindow(); }, 2000ms));
    EXPECT_EQ(VespraWindows(), 1);
}

TEST_P(SecondLaunch, AKilledFirstDoesNotBlockTheNextStart) {
    journey.Launch();
    journey.KillProgram();
    journey.Launch();  // throws when no window appears
    EXPECT_EQ(VespraWindows(), 1);
}

INSTANTIATE_TEST_SUITE_P(, SecondLaunch, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
});

}  // namespace
