// Pointer routing on a form: the topmost visible control under the pointer,
// the capture of a left press, explicit captures, the click rule and the
// second press of a double click.
#include <string>
#include <vector>

#include "tests/support/headless_app.h"
#include "toolkit/flat_button.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/picture.h"

namespace {

using namespace testing_support;
using toolkit::Control;
using toolkit::ShiftState;

// The form sits away from the screen's origin, so mixing up screen and window coordinates would
// shift the logged positions by 100 and show up in the tests.
constexpr int kFormLeft = 100;
constexpr int kFormTop = 100;

// Fixture with a form of overlapping controls whose handlers write what they receive into one log.
// Controls created later lie over earlier ones, so the order of these members is part of the
// tests. The first picture fills the whole window, so a point that hits no other visible control
// still reaches it.
class PointerRouting : public HeadlessApp {
public:
    toolkit::Form form{app, "Test", toolkit::Rect::FromSize(kFormLeft, kFormTop, 200, 200), toolkit::clBtnFace};
    toolkit::Picture back{form, {0, 0}, toolkit::Bitmap(200, 200, 1), false};
    // Covers 10 to 49 on both axes and the label below covers 30 to 69, so they share 30 to 49,
    // where the label wins.
    toolkit::Picture a{form, {10, 10}, toolkit::Bitmap(40, 40, 2), false};
    toolkit::Label b{form, toolkit::Rect::FromSize(30, 30, 40, 40), "B", {}, toolkit::Alignment::Left};
    toolkit::Picture hidden{form, {100, 100}, toolkit::Bitmap(40, 40, 3), false};
    toolkit::FlatButton key{form, toolkit::Rect::FromSize(100, 10, 30, 20), "1", {}};
    std::vector<std::string> log;

    void SetUp() override {
        // The hidden picture is watched as well, so a move wrongly sent to it would appear in the
        // log instead of passing unnoticed.
        hidden.SetVisible(false);
        Watch(back, "back");
        Watch(a, "a");
        Watch(b, "b");
        Watch(hidden, "hidden");
        Watch(key, "key");
        form.Show();
        Pump();
    }

    // Replaces the control's handlers with ones that log under the given name. A test that assigns
    // its own handler later takes the logging one away for that event. Logged positions are
    // relative to the control: 35,35 in the window is 5,5 in the label placed at 30,30.
    void Watch(Control& control, std::string name) {
        // The name is captured by value because the handlers outlive this call.
        control.OnMouseMove = [this, name](Control&, ShiftState, int x, int y) {
            log.push_back(name + " move " + std::to_string(x) + "," + std::to_string(y));
        };
        control.OnMouseDown = [this, name](Control&, MouseButton button, ShiftState shift, int, int) {
            // Right and middle presses both read as "other"; the tests tell only left from the
            // rest.
            log.push_back(name + " down" + (button == MouseButton::Left ? "" : " other") +
                          ((shift & toolkit::ssDouble) != 0 ? " double" : ""));
        };
        control.OnMouseUp = [this, name](Control&, MouseButton, ShiftState, int, int) { log.push_back(name + " up"); };
        control.OnClick = [this, name](Control&) { log.push_back(name + " click"); };
    }

    // Window coordinates to the screen.
    void MoveInWindow(int x, int y) { MoveTo(kFormLeft + x, kFormTop + y); }
    // Empties the log while returning it, so the next comparison starts with no old events.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
};

TEST_F(PointerRouting, TheTopmostVisibleControlUnderThePointerGetsTheMove) {
    const struct {
        Point at;
        std::string receiver;
    } cases[] = {
        {{15, 15}, "a move 5,5"},        // only a
        {{35, 35}, "b move 5,5"},        // b was created later and lies on top
        {{105, 105}, "back move 105,105"},  // the hidden picture takes nothing
        {{110, 15}, "key move 10,5"},
        {{199, 199}, "back move 199,199"},
    };
    for (const auto& c : cases) {
        MoveInWindow(c.at.X, c.at.Y);
        // Compares the whole log, so a second control receiving the same move would fail the case
        // too.
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.receiver}) << c.at.X << "," << c.at.Y;
    }
}

// Positions stay relative to the holder while it has the capture: -50,300 in the window becomes
// -60,290 for a picture at 10,10. No click is expected, because the release at 60,60 lies outside
// that picture.
TEST_F(PointerRouting, ALeftPressCapturesUntilTheLeftRelease) {
    MoveInWindow(15, 15);
    Press();
    MoveInWindow(-50, 300);  // outside the window
    MoveInWindow(60, 60);    // over b only
    Release();
    MoveInWindow(61, 61);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a move 5,5", "a down", "a move -60,290", "a move 50,50", "a up",
                                                   "b move 31,31"}));
}

// The press goes to the picture under the pointer, but the following move and the release go to
// the label, since without a capture each event is routed by its own position.
TEST_F(PointerRouting, RightAndMiddlePressesCaptureNothing) {
    for (MouseButton button : {MouseButton::Right, MouseButton::Middle}) {
        MoveInWindow(15, 15);
        Press(button);
        MoveInWindow(35, 35);
        Release(button);
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a move 5,5", "a down other", "b move 5,5", "b up"}));
    }
}

TEST_F(PointerRouting, AnExplicitCaptureHoldsUntilTheButtonThatTookIt) {
    // Takes the place of the logging handler from SetUp, so it has to write its own entry.
    back.OnMouseDown = [this](Control&, MouseButton, ShiftState, int, int) {
        log.push_back("back down");
        back.SetMouseCapture(true);
    };
    MoveInWindow(150, 150);
    Press(MouseButton::Right);
    // The window is 200 wide, so only the capture lets this move arrive.
    MoveInWindow(400, 150);
    Release(MouseButton::Right);
    MoveInWindow(15, 15);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"back move 150,150", "back down", "back move 400,150", "back up",
                                                   "a move 5,5"}));
}

// The form's own capture of a left press only tells a click; a handler's
// capture in a press, with either button, may start a drag of the window,
// and one outside a press holds the pointer only.
TEST_F(PointerRouting, OnlyAHandlersCaptureInAPressMayStartADragOfTheWindow) {
    // Only the background asks for the capture itself; the other controls keep their logging
    // handlers, which capture nothing.
    back.OnMouseDown = [this](Control&, MouseButton, ShiftState, int, int) { back.SetMouseCapture(true); };
    const struct {
        Point at;
        MouseButton button;
        int dragStarts;
    } cases[] = {
        {{15, 15}, MouseButton::Left, 0},   // a press of a picture without a handler's capture
        {{110, 15}, MouseButton::Left, 0},  // a key
        {{150, 150}, MouseButton::Left, 1},
        {{150, 150}, MouseButton::Right, 1},
    };
    for (const auto& c : cases) {
        // The backend's count runs on across the cases, so each one compares the difference.
        const int before = backend.DragStarts();
        MoveInWindow(c.at.X, c.at.Y);
        Press(c.button);
        Release(c.button);
        EXPECT_EQ(backend.DragStarts() - before, c.dragStarts) << c.at.X << "," << c.at.Y;
    }
    const int before = backend.DragStarts();
    a.SetMouseCapture(true);
    a.SetMouseCapture(false);
    EXPECT_EQ(backend.DragStarts(), before) << "a capture outside a press";
}

// What happens between press and release does not matter: leaving the control and coming back
// still clicks. Only the place of the release decides, so 60,60 gives none for a picture that ends
// at 49.
TEST_F(PointerRouting, AClickIsALeftPressAndReleaseOnTheSameControlWithTheReleaseInsideIt) {
    const struct {
        const char* name;
        Point press;
        std::vector<Point> path;
        bool clicks;
    } cases[] = {
        {"still", {15, 15}, {}, true},
        {"out and back", {15, 15}, {{150, 150}, {20, 20}}, true},
        {"released on another control", {15, 15}, {{60, 60}}, false},
        {"released outside the window", {15, 15}, {{-5, 15}}, false},
    };
    for (const auto& c : cases) {
        MoveInWindow(c.press.X, c.press.Y);
        Press();
        for (Point p : c.path) MoveInWindow(p.X, p.Y);
        Release();
        const auto events = TakeLog();
        // Moves, downs and ups are in the log as well, so only the click entries are counted.
        EXPECT_EQ(std::count(events.begin(), events.end(), "a click"), c.clicks ? 1 : 0) << c.name;
        Advance(1s);  // no double clicks between the cases
    }
}

// A press counts as the second of a pair by time and distance, not by control: 9,9 hits the
// background and 11,11 the picture, yet the second press is a double. A gap of 600 ms or a
// distance of 10 pixels makes it an ordinary press again. A click is logged before the up of the
// same release.
TEST_F(PointerRouting, TheSecondPressOfADoubleClickGivesPicturesAndLabelsNoClickButFlatButtonsClick) {
    const struct {
        const char* name;
        Point first;
        Point second;
        std::chrono::milliseconds gap;
        std::vector<std::string> secondEvents;
    } cases[] = {
        {"picture, quick", {15, 15}, {15, 15}, 100ms, {"a down double", "a up"}},
        {"picture, slow", {15, 15}, {15, 15}, 600ms, {"a down", "a click", "a up"}},
        {"picture, too far", {15, 15}, {25, 15}, 100ms, {"a down", "a click", "a up"}},
        {"other control, quick", {9, 9}, {11, 11}, 100ms, {"a down double", "a up"}},
        {"label after picture", {28, 28}, {30, 30}, 100ms, {"b down double", "b up"}},
        {"flat button, quick", {110, 15}, {110, 15}, 100ms, {"key down double", "key click", "key up"}},
    };
    for (const auto& c : cases) {
        MoveInWindow(c.first.X, c.first.Y);
        Press();
        Release();
        Advance(c.gap);
        MoveInWindow(c.second.X, c.second.Y);
        // Drops the first click's events and the move to the second point, leaving only the second
        // press and release to compare.
        TakeLog();
        Press();
        Release();
        EXPECT_EQ(TakeLog(), c.secondEvents) << c.name;
        Advance(1s);
    }
}

// Of three quick presses the first clicks, the second is the double one without a click, and the
// third counts as a first press again, which makes two clicks.
TEST_F(PointerRouting, ThePressAfterADoubleClickStartsANewPair) {
    MoveInWindow(15, 15);
    for (int i = 0; i < 3; ++i) {
        Press();
        Release();
        Advance(50ms);
    }
    const auto events = TakeLog();
    EXPECT_EQ(std::count(events.begin(), events.end(), "a click"), 2);
}

TEST_F(PointerRouting, PointsOutsideTheShapeReachNoControl) {
    // The rounded corners cut off 1,1, while 50,50 is inside the shape and hits the label at
    // 20,20.
    platform::SetWindowRgn(form.Handle(), platform::CreateRoundRectRgn(0, 0, 100, 100, 20, 20), platform::TRUE);
    MoveInWindow(150, 150);  // outside the shape: the backend delivers nothing
    MoveInWindow(1, 1);      // a cut corner
    MoveInWindow(50, 50);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b move 20,20"}));
}

}  // namespace

// The release of a press held when a modal box opens goes to the box, so the
// holder is told the button went up at once: for either button, where the
// pointer was last seen, and without a click.
TEST_F(PointerRouting, AModalBoxEndsAHeldPressWithAMouseUpWhereThePointerWas) {
    // The background captures on any button, which lets the right press of the second case be
    // held; the left press of the first case is captured by the form itself.
    back.OnMouseDown = [this](Control&, MouseButton, ShiftState, int, int) { back.SetMouseCapture(true); };
    std::vector<std::string> ups;
    // These handlers replace the logging ones, so ups land in their own list while clicks still go
    // to the log.
    for (Control* control : {static_cast<Control*>(&back), static_cast<Control*>(&a)})
        control->OnMouseUp = [&ups](Control&, MouseButton button, ShiftState shift, int x, int y) {
            // The suffix shows when the shift state still reports a left or right button as down.
            // No expected text has it, so the up must arrive with the button already released.
            ups.push_back(std::string(button == MouseButton::Left ? "left" : "right") + " up " + std::to_string(x) +
                          "," + std::to_string(y) + ((shift & (toolkit::ssLeft | toolkit::ssRight)) ? " held" : ""));
        };
    const struct {
        MouseButton button;
        Point press, last;
        std::string up;
    } cases[] = {
        {MouseButton::Left, {15, 15}, {25, 30}, "left up 15,20"},    // a, captured by the left press
        {MouseButton::Right, {150, 150}, {400, 160}, "right up 400,160"},  // back, its own capture
    };
    for (const auto& c : cases) {
        MoveInWindow(c.press.X, c.press.Y);
        Press(c.button);
        MoveInWindow(c.last.X, c.last.Y);
        app.ShowException("x");
        // Checked straight after the call, with no pump between, so the up must have been sent
        // before the call returned. The position is the last one seen: 25,30 in the window is
        // 15,20 in the picture.
        EXPECT_EQ(ups, std::vector<std::string>{c.up});
        Release(c.button);
        EXPECT_EQ(ups.size(), 1u) << "the real release went to the box";
        EXPECT_EQ(std::count(log.begin(), log.end(), "a click"), 0);
        // Enter closes the box; were it still open, the next case would run beneath it.
        backend.PressKey(toolkit::Key::Enter);
        Pump();
        ASSERT_TRUE(app.ErrorBoxes().empty());
        ups.clear();
        Advance(1s);
    }
}

TEST_F(PointerRouting, AModalBoxClearsTheHover) {
    MoveInWindow(110, 15);  // the flat button lights up
    const toolkit::Pixel light = toolkit::ColorToPixel(toolkit::clBtnHighlight);
    // This is the button's top left pixel. Checking that it is lit first keeps the last
    // expectation from passing merely because the hover never began.
    ASSERT_EQ(backend.Capture(form.Id()).At(100, 10), light);
    app.ShowException("x");
    Pump();
    EXPECT_NE(backend.Capture(form.Id()).At(100, 10), light) << "no raised edge under the box";
}
