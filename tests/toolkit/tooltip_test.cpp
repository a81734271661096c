// When tips show and hide: the rest time, the hide time, the once-shown state
// and what ends it, and tips only for the active window.
#include "tests/support/headless_app.h"
#include "toolkit/form.h"
#include "toolkit/picture.h"

namespace {

using namespace testing_support;

// MoveTo takes screen coordinates and the form stands at 100,100, so the pictures cover 110 to
// 139, 150 to 179 and 200 to 229 across, and 110 to 139 down. The first two have tips; the third
// has a text but its tips are off.
class TooltipTest : public HeadlessApp {
public:
    toolkit::Form form{app, "Test", toolkit::Rect::FromSize(100, 100, 200, 100), toolkit::clBtnFace};
    toolkit::Picture close{form, {10, 10}, toolkit::Bitmap(30, 30, 1), false};
    toolkit::Picture hide{form, {50, 10}, toolkit::Bitmap(30, 30, 1), false};
    toolkit::Picture plain{form, {100, 10}, toolkit::Bitmap(30, 30, 1), false};

    void SetUp() override {
        close.Hint = "Закрыть";
        close.ShowHint = true;
        hide.Hint = "Фоновый режим";
        hide.ShowHint = true;
        plain.Hint = "not shown";  // ShowHint off
        form.Show();
        Pump();
    }
    // An empty string stands for no tip showing.
    std::string Tip() const { return app.Tips().Showing() ? app.Tips().Text() : ""; }
};

// Steps of 499 and 1 ms, then 2499 and 1 ms, pin both limits to the exact millisecond: shown at
// 500, hidden 2500 later. The tip opens 20 pixels below the pointer.
TEST_F(TooltipTest, ShowsAfterRestingHalfASecondBelowThePointerAndHidesTwoAndAHalfSecondsLater) {
    MoveTo(120, 120);
    Advance(499ms);
    EXPECT_EQ(Tip(), "");
    Advance(1ms);
    ASSERT_EQ(Tip(), "Закрыть");
    const auto* window = backend.Find(app.Tips().Window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(window->Position, (Point{120, 140}));
    Advance(2499ms);
    EXPECT_EQ(Tip(), "Закрыть");
    Advance(1ms);
    EXPECT_EQ(Tip(), "");
    // It does not come back while the pointer stays on its control.
    MoveTo(125, 125);
    Advance(5s);
    EXPECT_EQ(Tip(), "");
}

// The state outlives the tip itself: three seconds are enough for it to hide, and the neighbour
// still shows at once. A place or control without a tip, a button or a key ends the state.
TEST_F(TooltipTest, OnceATipWasShownTheNextOneShowsAtOnceUntilSomethingEndsThatState) {
    const struct {
        const char* name;
        std::function<void(TooltipTest&)> between;
        std::string tipAtOnce;
    } cases[] = {
        {"straight to the neighbour", [](TooltipTest&) {}, "Фоновый режим"},
        {"after the tip timed out", [](TooltipTest& t) { t.Advance(3s); }, "Фоновый режим"},
        {"through a place without a tip", [](TooltipTest& t) { t.MoveTo(150, 180); }, ""},
        {"through a control whose tips are off", [](TooltipTest& t) { t.MoveTo(215, 120); }, ""},
        {"after a button press", [](TooltipTest& t) { t.Press(); t.Release(); }, ""},
        {"after a key press", [](TooltipTest& t) { t.backend.PressKey(toolkit::Key::Other); t.Pump(); }, ""},
    };
    for (const auto& c : cases) {
        MoveTo(250, 150);  // a place without a tip: a fresh start
        // Keeps the pointer off the tips for a while, so the state left by the previous case
        // cannot make the first tip appear early.
        Advance(1s);
        MoveTo(120, 120);
        Advance(500ms);
        ASSERT_EQ(Tip(), "Закрыть") << c.name;
        c.between(*this);
        MoveTo(160, 120);
        // The clock has not moved since the pointer arrived, so a tip here skipped the rest time.
        EXPECT_EQ(Tip(), c.tipAtOnce) << c.name;
        Advance(500ms);
        EXPECT_EQ(Tip(), "Фоновый режим") << c.name << ": after the rest time it shows anyway";
    }
}

TEST_F(TooltipTest, NoTipWhileTheWindowIsNotActive) {
    toolkit::Form other{app, "Other", toolkit::Rect::FromSize(500, 500, 50, 50), toolkit::clBtnFace};
    other.Show();  // now the active window
    Pump();
    MoveTo(120, 120);
    Advance(1s);
    EXPECT_EQ(Tip(), "");
}

// The pointer has already rested for a second when the window becomes active, but the half second
// counts only from the activation.
TEST_F(TooltipTest, RestingOnATipWhenTheWindowBecomesActiveShowsItHalfASecondLater) {
    toolkit::Form other{app, "Other", toolkit::Rect::FromSize(500, 500, 50, 50), toolkit::clBtnFace};
    other.Show();
    Pump();
    MoveTo(120, 120);
    Advance(1s);
    ASSERT_EQ(Tip(), "");
    backend.Activate(form.Id());
    Pump();
    Advance(499ms);
    EXPECT_EQ(Tip(), "");
    Advance(1ms);
    EXPECT_EQ(Tip(), "Закрыть");
}

TEST_F(TooltipTest, LosingActivationHidesTheTip) {
    MoveTo(120, 120);
    // Longer than the 500 ms rest and shorter than the hide time, so the tip is up when the other
    // window takes the activation.
    Advance(600ms);
    ASSERT_EQ(Tip(), "Закрыть");
    toolkit::Form other{app, "Other", toolkit::Rect::FromSize(500, 500, 50, 50), toolkit::clBtnFace};
    other.Show();
    Pump();
    EXPECT_EQ(Tip(), "");
}

}  // namespace
