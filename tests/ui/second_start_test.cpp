// A later start of the program asks the running one to show itself: the
// window comes back, also from background mode, and nothing else changes.
#include <gtest/gtest.h>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using SecondStart = testing_support::MainWindowApp;
using testing_support::kBackgroundMode;

TEST_F(SecondStart, AHiddenWindowShowsAgainActiveAndKeepsCounting) {
    WriteStartTimeFile("000010");
    Start();
    ClickInWindow(kBackgroundMode.X, kBackgroundMode.Y);
    ASSERT_FALSE(backend.Find(form->Id())->Visible);
    const std::string counting = Clock();

    backend.RequestShow();
    Pump();
    EXPECT_TRUE(backend.Find(form->Id())->Visible);
    EXPECT_EQ(backend.ActiveWindow(), form->Id());
    EXPECT_EQ(Clock(), counting);
    EXPECT_TRUE(form->Tmr1.Enabled());
    EXPECT_EQ(StoredBytes(), "000010");
    Advance(std::chrono::seconds(11));
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(SecondStart, AnOpenErrorBoxIsWhatBecomesActive) {
    Start();
    app.ShowException("Broken");
    Pump();
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    backend.Activate(form->Id());
    Pump();
    backend.RequestShow();
    Pump();
    EXPECT_EQ(backend.ActiveWindow(), app.ErrorBoxes().front()->Id());
}

}  // namespace
