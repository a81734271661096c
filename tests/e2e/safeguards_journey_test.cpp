// The real program with a mock notification daemon on a private session bus
// and the journey's mock logind: the lock while counting, and the warning's
// choices acting on the real window.
// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;

// A lock of each kind on its own: the pair "sleep:idle" is refused to
// inactive and seatless sessions.
const std::vector<std::string> kLocks{"idle Vespra Counting down to power-off block",
                                      "sleep Vespra Counting down to power-off block"};

TEST(SafeguardsJourney, TheLockIsHeldUntilTheRequest) {
    Journey journey(false);
    journey.WriteStartTimeFile("000003");
    journey.Launch();
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.Inhibitors() == kLocks; }, 3000ms));
    // Held, the locks are descriptors alone: neither libsystemd nor a connection stays.
    EXPECT_TRUE(Journey::WaitUntil([&] { return !journey.Maps("libsystemd.so"); }, 1000ms));
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.PowerOffRequests() == 1; }, 9000ms));
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.Inhibitors().empty(); }, 3000ms));
}

TEST(SafeguardsJourney, CancelOnTheWarningEndsWithZeroAndNoRequest) {
    Journey journey(false);
    testing_support::MockLogind& session = journey.StartNotifications();
    journey.WriteStartTimeFile("000101");
    journey.Launch();
    ASSERT_TRUE(Journey::WaitUntil([&] { return session.NotificationCalls("Notify").size() == 1; }, 5000ms));
    session.InvokeAction(1, "cancel");
    EXPECT_EQ(journey.WaitForExit(5000ms), 0);
    EXPECT_EQ(journey.PowerOffRequests(), 0);
    EXPECT_TRUE(journey.Inhibitors().empty());
    EXPECT_EQ(session.NotificationCalls("CloseNotification"), std::vector<std::string>{"1"});
}

TEST(SafeguardsJourney, ShowOnTheWarningBringsTheHiddenWindowBackActive) {
    Journey journey(true);
    testing_support::MockLogind& session = journey.StartNotifications();
    journey.WriteStartTimeFile("000101");
    journey.Launch();
    journey.Click(testing_support::kBackgroundMode);
    ASSERT_TRUE(Journey::WaitUntil([&] { return !journey.IsMapped(journey.MainWindow()); }, 3000ms));
    ASSERT_TRUE(Journey::WaitUntil([&] { return session.NotificationCalls("Notify").size() == 1; }, 5000ms));
    session.InvokeAction(1, "show");
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.IsMapped(journey.MainWindow()); }, 2000ms));
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == journey.MainWindow(); }, 2000ms));
}

}  // namespace
