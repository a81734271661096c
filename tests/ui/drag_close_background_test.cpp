// Dragging the window by its background, closing it, and background mode.
#include "tests/support/main_window_app.h"

namespace {

using namespace testing_support;

class DragTest : public MainWindowApp {
public:
    Point WindowPlace() const { return {form->Left(), form->Top()}; }
};

TEST_F(DragTest, APressAndReleaseWithoutMovementChangesNothing) {
    Start();
    MoveInWindow(125, 115);
    Press();
    Release();
    EXPECT_EQ(WindowPlace(), (Point{kLeft, kTop}));
    EXPECT_EQ(backend.Moves(), 0);
    EXPECT_FALSE(form->DragActive);
}

TEST_F(DragTest, TheGrabbedPointStaysUnderThePointerAlongALongPath) {
    Start();
    MoveInWindow(125, 115);
    Press();
    EXPECT_EQ(form->Label2.Tag, 125);
    EXPECT_EQ(form->Label3.Tag, 115);
    Point pointer{kLeft + 125, kTop + 115};
    for (int step = 0; step < 200; ++step) {
        pointer = {pointer.X + (step % 7) - 2, pointer.Y + (step % 5) - 3};
        MoveTo(pointer.X, pointer.Y);
        ASSERT_EQ(WindowPlace(), (Point{pointer.X - 125, pointer.Y - 115})) << step;
    }
    Release();
    MoveTo(pointer.X + 40, pointer.Y);
    EXPECT_EQ(WindowPlace(), (Point{pointer.X - 125, pointer.Y - 115})) << "the drag ended at the release";
}

// The handler sets the top, then the left; the window moves once, where
// window managers that move windows themselves see one request, not two.
TEST_F(DragTest, EachMovementMovesTheWindowOnce) {
    Start();
    MoveInWindow(125, 115);
    Press();
    MoveTo(kLeft + 135, kTop + 120);
    EXPECT_EQ(backend.Moves(), 1);
    EXPECT_EQ(WindowPlace(), (Point{kLeft + 10, kTop + 5}));
    Release();
}

TEST_F(DragTest, ARightButtonDragMovesTheWindowAndEndsAtTheRightReleaseOutsideIt) {
    Start();
    MoveInWindow(125, 115);
    Press(MouseButton::Right);
    MoveTo(900, 700);  // far outside the window
    EXPECT_EQ(WindowPlace(), (Point{900 - 125, 700 - 115}));
    Release(MouseButton::Right);
    EXPECT_FALSE(form->DragActive);
    MoveTo(950, 700);
    EXPECT_EQ(WindowPlace(), (Point{900 - 125, 700 - 115}));
}

TEST_F(DragTest, WhileDraggingTheBackgroundResetsNoLitButtonAfterTheReleaseItDoes) {
    // The pointer rests where the window appears: the press comes without a
    // movement over the background, so the lit hour, minute and second
    // pictures of the layout are still showing.
    backend.MovePointer({kLeft + 125, kTop + 115});
    Start();
    Press();
    MoveTo(kLeft + 150, kTop + 130);
    EXPECT_TRUE(form->Image12.Visible());
    EXPECT_TRUE(form->Image10.Visible());
    Release();
    MoveTo(kLeft + 151, kTop + 130);
    EXPECT_FALSE(form->Image12.Visible());
    EXPECT_FALSE(form->Image10.Visible());
}

TEST_F(DragTest, CloseEndsTheProgramWithoutRequestOrStoreAlsoInEditMode) {
    for (bool editing : {false, true}) {
        MainWindowDriver run;
        run.WriteStartTimeFile("000030");
        run.Start();
        if (editing) {
            run.ClickInWindow(47, 24);  // NEW
            run.ClickInWindow(55, 183); // a digit
        }
        run.ClickInWindow(221, 24);
        EXPECT_TRUE(run.app.Terminated()) << editing;
        EXPECT_EQ(run.StoredBytes(), "000030");
        EXPECT_EQ(run.ShutdownRequests(), 0);
    }
}

TEST_F(DragTest, BackgroundModeHidesTheWindowAndTheRequestStillComesOnTime) {
    WriteStartTimeFile("000010");
    Start();
    ClickInWindow(185, 24);
    EXPECT_FALSE(backend.Find(form->Id())->Visible);
    EXPECT_FALSE(form->Visible());
    Advance(std::chrono::milliseconds(10300));  // the click took 600 ms
    EXPECT_EQ(ShutdownRequests(), 0);
    Advance(std::chrono::seconds(1));
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(DragTest, BackgroundModeDoesNothingWhileTheCountdownIsPaused) {
    Start();
    MoveInWindow(185, 24);  // lights background mode
    MoveInWindow(47, 24);   // straight to NEW, no background in between
    ClickInWindow(47, 24);  // edit mode; background mode is still lit
    ASSERT_TRUE(form->Image4.Visible());
    ClickInWindow(185, 24);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(backend.Find(form->Id())->Visible);
}

}  // namespace
