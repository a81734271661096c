// An error box that opens while a mouse button is held on the main window
// (the refused power-off request at zero is the one that can). The box blocks
// the main window, so the release never reaches it: if the window kept its
// pointer capture (on X11 a grab of the whole screen's pointer), nothing could
// click the box's OK. Found by tests/fuzz/main_window_fuzz.cpp.
#include "tests/support/main_window_app.h"

namespace {

using namespace testing_support;

TEST_F(MainWindowApp, AnErrorBoxOpenedDuringAPressClosesWithAClickOnItsOk) {
    ShutdownRecorder::FailWith("Access denied");
    WriteStartTimeFile("000000");
    Start();
    MoveInWindow(125, 115);  // the background
    Press(MouseButton::Middle);
    Advance(std::chrono::seconds(1));  // the request at zero, refused
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    Release(MouseButton::Middle);

    const toolkit::ErrorBox& box = *app.ErrorBoxes()[0];
    const Point place = backend.Find(box.Id())->Position;
    const platform::Rect ok = box.OkButton.BoundsRect();
    ClickAt(place.X + (ok.Left + ok.Right) / 2, place.Y + (ok.Top + ok.Bottom) / 2);
    EXPECT_TRUE(app.ErrorBoxes().empty()) << "the box cannot be closed with the mouse";
}

}  // namespace
