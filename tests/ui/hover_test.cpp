// Hover highlighting: the fourteen picture visibilities after pointer paths.
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;

// More places the paths visit, in window coordinates.
constexpr Point kStripBetween{202, 24};  // background between background mode and close
constexpr Point kClock{125, 80};
// Beyond the 391 units of the window's width.
constexpr Point kOutside{400, 400};

// Kept apart from the fixture so that a test can create as many windows as it has cases.
class HoverDriver : public MainWindowDriver {
public:
    // '1' for a visible picture, Image1 first.
    std::string Pictures() const {
        // The order fixes the meaning of the strings in the tests: character n stands for picture
        // n.
        const toolkit::Picture* pictures[] = {&form->Image1, &form->Image2,  &form->Image3,  &form->Image4,
                                              &form->Image5, &form->Image6,  &form->Image7,  &form->Image8,
                                              &form->Image9, &form->Image10, &form->Image11, &form->Image12,
                                              &form->Image13, &form->Image14};
        std::string state;
        for (const auto* p : pictures) state += p->Visible() ? '1' : '0';
        return state;
    }
    // One movement for each point, with nothing in between. Two buttons in a row are therefore a
    // jump that never touches the background, which is what the "straight to" cases rely on.
    void Walk(const std::vector<Point>& path) {
        for (Point p : path) MoveInWindow(p.X, p.Y);
    }
    void EnterEditMode() {
        ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        // A failed assertion leaves only this method; the calling test goes on and reports its own
        // differences.
        ASSERT_FALSE(form->Tmr1.Enabled());
    }
};

class HoverTest : public ::testing::Test, public HoverDriver {};

TEST_F(HoverTest, VisibilitiesAfterEachPath) {
    //                        Image 1234567890 1234
    const std::string atStart = "10101011111100";
    // Pictures come in pairs, the unlit one first: 1 and 2 close, 3 and 4 background mode, 5 and 6
    // NEW, 7 and 8 second, 9 and 10 minute, 11 and 12 hour, 13 and 14 OK. At the start 8, 10 and
    // 12 show as well; the first movement over the background hides them.
    const std::string afterReset = "10101010101000";
    const std::string editingAfterReset = "10100010101010";  // NEW stays hidden: OK replaced it
    const struct {
        const char* name;
        bool editing;
        std::vector<Point> path;
        std::string pictures;
    } cases[] = {
        {"nothing yet", false, {}, atStart},
        {"onto close", false, {kClose}, "01101011111100"},
        {"close, then the background", false, {kClose, kBackground}, afterReset},
        {"onto background mode", false, {kBackgroundMode}, "10011011111100"},
        {"close straight to background mode", false, {kClose, kBackgroundMode}, "10011011111100"},
        {"background mode straight to close", false, {kBackgroundMode, kClose}, "01101011111100"},
        {"close, the strip between, background mode", false, {kClose, kStripBetween, kBackgroundMode},
         "10011010101000"},
        {"onto NEW", false, {kNewOrOk}, "10100111111100"},
        {"NEW, then the background", false, {kNewOrOk, kBackground}, afterReset},
        {"close, then the clock", false, {kClose, kClock}, "01101011111100"},
        {"close, then out of the window", false, {kClose, kOutside}, "01101011111100"},
        {"editing: background mode does not light", true, {kBackground, kBackgroundMode}, editingAfterReset},
        {"editing: close still lights", true, {kBackground, kClose}, "01100010101010"},
        {"editing: OK lights", true, {kBackground, kNewOrOk}, "10100010101001"},
        {"editing: hour", true, {kBackground, kHourButton}, "10100010100110"},
        {"editing: hour, minute", true, {kBackground, kHourButton, kMinuteButton}, "10100010011010"},
        {"editing: minute, second", true, {kBackground, kMinuteButton, kSecondButton}, "10100001101010"},
        {"editing: hour straight to second", true, {kBackground, kHourButton, kSecondButton}, "10100001100110"},
        {"editing: second straight to hour", true, {kBackground, kSecondButton, kHourButton}, "10100001100110"},
        {"editing: hour, then a digit key", true, {kBackground, kHourButton, Key('1')}, "10100010100110"},
        {"editing: hour, then a field", true, {kBackground, kHourButton, {75, 70}}, "10100010100110"},
    };
    // Not every move away unlights a button: the clock, a digit key, a field and the outside of
    // the window leave it lit. Hour and minute unlight each other, as do minute and second, but a
    // jump between hour and second skips the minute button and leaves both lit, hence
    // "10100001100110" in either direction.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Visibilities carry over from one movement to the next, so each case needs a window of
        // its own.
        HoverDriver fresh;
        fresh.Start();
        // The click leaves OK lit and the start-up pictures showing. That is why the editing paths
        // begin on the background, which brings them to a known state.
        if (c.editing) fresh.EnterEditMode();
        fresh.Walk(c.path);
        EXPECT_EQ(fresh.Pictures(), c.pictures);
    }
}

TEST_F(HoverTest, AfterEnteringEditModeOkIsLitUntilTheBackgroundAndAfterAcceptingNewIs) {
    Start();
    EnterEditMode();
    // The pointer has not moved since the click: OK took the place of NEW beneath it and so
    // appears lit.
    EXPECT_TRUE(form->Image14.Visible());
    EXPECT_FALSE(form->Image6.Visible());
    ClickInWindow(kNewOrOk.X, kNewOrOk.Y);  // accept
    // The same exchange the other way round: NEW returns lit, and only the background below
    // unlights it.
    EXPECT_TRUE(form->Image6.Visible());
    EXPECT_FALSE(form->Image14.Visible());
    Walk({kBackground});
    EXPECT_TRUE(form->Image5.Visible());
    EXPECT_FALSE(form->Image6.Visible());
}

TEST_F(HoverTest, CloseTipShowsAndHidesThenBackgroundModeTipShowsAtOnce) {
    Start();
    Walk({kBackground, kClose});
    // A tip appears after the pointer has rested for 500 ms; one millisecond less must show
    // nothing.
    Advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(app.Tips().Showing());
    Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(app.Tips().Showing());
    EXPECT_EQ(app.Tips().Text(), "Закрыть");
    // The tip goes by itself after 2500 ms, with the pointer still on the button.
    Advance(std::chrono::milliseconds(2500));
    EXPECT_FALSE(app.Tips().Showing());
    // No time is advanced before the check: moving on from a button whose tip has been shown skips
    // the 500 ms wait.
    Walk({kBackgroundMode});
    ASSERT_TRUE(app.Tips().Showing());
    EXPECT_EQ(app.Tips().Text(), "Фоновый режим");
}

TEST_F(HoverTest, LitButtonsShowTheirTips) {
    Start();
    const struct {
        Point at;
        const char* tip;
    } cases[] = {
        {kClose, "Закрыть"},
        {kBackgroundMode, "Фоновый режим"},
        {kNewOrOk, "Ввести новое время"},
        {kClock, "Таймер выключения"},
    };
    for (const auto& c : cases) {
        // Back to the background, so that the button lit in the round before is unlit again.
        MoveInWindow(kBackground.X, kBackground.Y);
        Advance(std::chrono::milliseconds(1000));
        MoveInWindow(c.at.X, c.at.Y);
        // The move lit the picture under the pointer; the tip is the lit one's.
        MoveInWindow(c.at.X + 1, c.at.Y);
        // The full delay from a first rest, which is enough whether or not the tip would come
        // sooner.
        Advance(std::chrono::milliseconds(500));
        EXPECT_TRUE(app.Tips().Showing()) << c.tip;
        EXPECT_EQ(app.Tips().Text(), c.tip);
    }
}

}  // namespace
