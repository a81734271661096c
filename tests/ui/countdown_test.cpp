// Start-up values, the once-a-second countdown and the power-off request.
#include "tests/support/main_window_app.h"

namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Runs the main window against a clock the tests advance by hand, and records power-off requests
// in place of making them. A test that needs a stored time or a refusal sets it up before Start(),
// then advances to either side of a tick and reads the clock, the timer and the recorded calls.
// The request belongs to the tick after zero is reached, not to the one that reaches it.
class CountdownTest : public MainWindowApp {};

TEST_F(CountdownTest, WithoutAFileTheWindowOpensAtItsPlaceCollapsedShowingOneHour) {
    Start();
    const auto* window = backend.Find(form->Id());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(window->Spec.Title, "Vespra");
    EXPECT_EQ(window->Position, (Point{kLeft, kTop}));
    ASSERT_TRUE(window->Shape.has_value());
    EXPECT_TRUE(SameRegion(*window->Shape, SystemRoundRect(250, 125)));
    EXPECT_FALSE(window->Shape->Contains({0, 0}));
    // The last pixel inside 250 by 125; like the first, it is cut off by the rounding.
    EXPECT_FALSE(window->Shape->Contains({249, 124}));
    EXPECT_TRUE(window->Shape->Contains({125, 0}));
    EXPECT_FALSE(window->Icon.Empty());
    EXPECT_EQ(Clock(), "01:00:00");
    EXPECT_EQ(form->SecondsLeft, 3600);
    EXPECT_EQ(form->Label2.Caption() + form->Label3.Caption() + form->Label4.Caption(), "000000");
}

TEST_F(CountdownTest, FromOneHourTheRequestComesOnceAfterExactly3601Seconds) {
    Start();
    Advance(seconds(1));
    EXPECT_EQ(Clock(), "00:59:59");
    // Brings the total to 3600 ticks and the clock to zero; the request waits for tick 3601.
    Advance(seconds(3599));
    EXPECT_EQ(Clock(), "00:00:00");
    Advance(milliseconds(999));
    EXPECT_EQ(ShutdownRequests(), 0);
    Advance(milliseconds(1));
    ASSERT_EQ(ShutdownRequests(), 1);
    EXPECT_EQ(ShutdownRecorder::Calls()[0], 13u) << "shut down, forced, power off";
    Advance(seconds(100));
    EXPECT_EQ(ShutdownRequests(), 1);
    EXPECT_EQ(Clock(), "00:00:00") << "the clock holds at zero after the request";
    EXPECT_FALSE(form->Tmr1.Enabled());
}

TEST_F(CountdownTest, AStoredZeroRequestsOnTheFirstTick) {
    WriteStartTimeFile("000000");
    Start();
    EXPECT_EQ(Clock(), "00:00:00");
    Advance(milliseconds(999));
    EXPECT_EQ(ShutdownRequests(), 0);
    Advance(milliseconds(1));
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(CountdownTest, ANegativeStoredTimeCountsAsRunOut) {
    // Two characters a field: "00", "-1" and "-5" give 0 - 60 - 5 = -65 seconds.
    WriteStartTimeFile("00-1-5");
    Start();
    EXPECT_EQ(form->SecondsLeft, -65);
    Advance(seconds(1));
    EXPECT_EQ(ShutdownRequests(), 1);
    EXPECT_EQ(Clock(), "00:00:00");
}

TEST_F(CountdownTest, AStallGivesOneTickNotABurst) {
    WriteStartTimeFile("000100");
    Start();
    Advance(seconds(10));
    EXPECT_EQ(Clock(), "00:00:50");
    backend.Stall(seconds(30));
    // Thirty ticks fell due in the stall, but one is delivered: 50 goes to 49, not to 20.
    Advance(milliseconds(1));
    EXPECT_EQ(Clock(), "00:00:49");
}

TEST_F(CountdownTest, ARefusedRequestIsShownInTheErrorBox) {
    ShutdownRecorder::FailWith("Access denied");
    WriteStartTimeFile("000002");
    Start();
    // Two ticks reach zero and the third makes the request.
    Advance(seconds(3));
    ASSERT_EQ(ShutdownRequests(), 1);
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_EQ(app.ErrorBoxes()[0]->Message(), "Power-off request failed: Access denied.");
    Advance(seconds(10));
    // A refusal is final: there is no further try and no second box.
    EXPECT_EQ(ShutdownRequests(), 1);
    EXPECT_EQ(app.ErrorBoxes().size(), 1u);
}

}  // namespace
