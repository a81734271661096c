// When the machine is kept awake and when the warning comes and goes, with
// recording fakes of both: awake exactly while Tmr1 runs, the warning on the
// tick that leaves a minute, and the user's choices on it.
#include <gtest/gtest.h>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using platform::WarningChoice;
using testing_support::kBackgroundMode;
using testing_support::kNewOrOk;
using testing_support::SafeguardsRecorder;
using Changes = std::vector<std::string>;

class PowerOffSafeguardsTest : public testing_support::MainWindowApp {
protected:
    void Click(platform::Point p) { ClickInWindow(p.X, p.Y); }
};

TEST_F(PowerOffSafeguardsTest, AwakeFromTheStartAndTheWarningOnTheTickThatLeavesAMinute) {
    WriteStartTimeFile("000105");
    Start();
    EXPECT_EQ(SafeguardsRecorder::Changes(), Changes{"hold"});
    Advance(4s);
    EXPECT_FALSE(SafeguardsRecorder::Shown());
    Advance(1s);
    ASSERT_EQ(Clock(), "00:01:00");
    const auto shown = SafeguardsRecorder::Shown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Title, "Vespra");
    // The source texts: the warning itself translates them.
    EXPECT_EQ(shown->Body, "The computer will power off in 1 minute");
    EXPECT_EQ(shown->ShowLabel, "Show");
    EXPECT_EQ(shown->CancelLabel, "Cancel power-off");
    // A warning left behind by a program that died goes a few seconds past zero.
    EXPECT_EQ(shown->Lifetime, 65s);

    Advance(61s);
    EXPECT_EQ(ShutdownRequests(), 1);
    // The warning's connection is closed before the request needs one.
    EXPECT_EQ(SafeguardsRecorder::Changes(), (Changes{"hold", "show", "withdraw", "request", "release"}));
}

// A start value at or below a minute never has a tick that leaves one.
TEST_F(PowerOffSafeguardsTest, NoWarningForACountdownOfAMinuteOrLess) {
    for (const char* start : {"000100", "000030"}) {
        SCOPED_TRACE(start);
        testing_support::MainWindowDriver run;
        run.WriteStartTimeFile(start);
        run.Start();
        run.Advance(70s);
        EXPECT_EQ(run.ShutdownRequests(), 1);
        EXPECT_EQ(SafeguardsRecorder::Changes(), (Changes{"hold", "request", "release"}));
    }
}

TEST_F(PowerOffSafeguardsTest, EditModeReleasesBothAndOkHoldsAgain) {
    WriteStartTimeFile("000102");
    Start();
    Advance(2s);
    ASSERT_TRUE(SafeguardsRecorder::Shown());
    Click(kNewOrOk);
    EXPECT_FALSE(SafeguardsRecorder::Held());
    EXPECT_FALSE(SafeguardsRecorder::Shown());
    Click(kNewOrOk);
    EXPECT_TRUE(SafeguardsRecorder::Held());
    // Restarted from the fields, 00:01:02 again: the minute warns again.
    Advance(2s);
    EXPECT_TRUE(SafeguardsRecorder::Shown());
    EXPECT_EQ(SafeguardsRecorder::Changes(),
              (Changes{"hold", "show", "withdraw", "release", "hold", "show"}));
}

TEST_F(PowerOffSafeguardsTest, TheEndOfTheProgramTakesBothAway) {
    {
        testing_support::MainWindowDriver run;
        run.WriteStartTimeFile("000101");
        run.Start();
        run.Advance(1s);
        ASSERT_TRUE(SafeguardsRecorder::Shown());
        run.ClickInWindow(testing_support::kClose.X, testing_support::kClose.Y);
        ASSERT_TRUE(run.app.Terminated());
    }
    EXPECT_FALSE(SafeguardsRecorder::Shown());
    EXPECT_FALSE(SafeguardsRecorder::Held());
    EXPECT_EQ(SafeguardsRecorder::Changes(), (Changes{"hold", "show", "withdraw", "release"}));
}

TEST_F(PowerOffSafeguardsTest, ShowBringsAHiddenWindowBackActive) {
    WriteStartTimeFile("000101");
    Start();
    Advance(1s);
    Click(kBackgroundMode);
    ASSERT_FALSE(backend.Find(form->Id())->Visible);
    SafeguardsRecorder::Choose(WarningChoice::Show);
    Pump();
    EXPECT_TRUE(backend.Find(form->Id())->Visible);
    EXPECT_EQ(backend.ActiveWindow(), form->Id());
    EXPECT_TRUE(form->Tmr1.Enabled());
    Advance(61s);
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffSafeguardsTest, CancelEndsTheProgramWithoutARequest) {
    WriteStartTimeFile("000101");
    Start();
    Advance(1s);
    SafeguardsRecorder::Choose(WarningChoice::Cancel);
    Pump();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(ShutdownRequests(), 0);
    EXPECT_EQ(StoredBytes(), "000101");
}

}  // namespace
