// The one dispatch point: an exception leaving a handler becomes the standard
// error box, which takes all input until it closes while timers go on.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/headless_app.h"
#include "toolkit/form.h"
#include "toolkit/picture.h"
#include "toolkit/timer.h"

namespace {

using namespace testing_support;

class ErrorBoxTest : public HeadlessApp {
public:
    toolkit::Form form{app, "Test", toolkit::Rect::FromSize(100, 100, 200, 100), toolkit::clBtnFace};
    toolkit::Picture button{form, {10, 10}, toolkit::Bitmap(30, 30, 1), false};
    int clicks = 0;

    void SetUp() override {
        app.Title = "Vespra";
        button.OnClick = [this](toolkit::Control&) {
            ++clicks;
            throw std::runtime_error("'A1' is not a valid integer value");
        };
        form.Show();
        Pump();
    }
    const toolkit::ErrorBox* Box() const { return app.ErrorBoxes().empty() ? nullptr : app.ErrorBoxes().back(); }
    // A point on the OK button, on the screen.
    Point OnOk() const {
        const auto* window = backend.Find(Box()->Id());
        const auto ok = Box()->OkButton.BoundsRect();
        return {window->Position.X + ok.Left + 5, window->Position.Y + ok.Top + 5};
    }
    void ClickOk() { ClickAt(OnOk().X, OnOk().Y); }
};

TEST_F(ErrorBoxTest, AnExceptionFromAHandlerOpensTheBoxWithAFullStopAdded) {
    ClickAt(120, 120);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->Message(), "'A1' is not a valid integer value.");
    const auto* window = backend.Find(Box()->Id());
    EXPECT_EQ(window->Spec.Kind, toolkit::WindowKind::Dialog);
    EXPECT_EQ(window->Spec.Title, "Vespra");
    EXPECT_EQ(window->Spec.Owner, form.Id());
    EXPECT_EQ(backend.ActiveWindow(), Box()->Id());
}

TEST_F(ErrorBoxTest, WhileOpenTheOtherWindowsTakeNoInputButTimersTickAndAfterwardsTheOwnerIsActiveAgain) {
    int ticks = 0;
    toolkit::Timer timer{app, 1000ms, true};
    timer.OnTimer = [&ticks](toolkit::Timer&) { ++ticks; };
    ClickAt(120, 120);
    ASSERT_NE(Box(), nullptr);
    Advance(1s);
    ClickAt(120, 120);
    EXPECT_EQ(clicks, 1);
    Advance(2s);
    EXPECT_EQ(ticks, 3);
    ClickOk();
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(backend.ActiveWindow(), form.Id());
    Advance(1s);
    ClickAt(120, 120);
    EXPECT_EQ(clicks, 2);
}

// The box ends the press in progress, and the held control's OnMouseUp may
// itself throw: its box opens too, and neither is lost.
TEST_F(ErrorBoxTest, ABoxFromTheReleaseThatTheFirstBoxCausesOpensBesideIt) {
    // A form after the one pressed, so that the cancel goes on past it.
    toolkit::Form later{app, "Later", toolkit::Rect::FromSize(400, 100, 50, 50), toolkit::clBtnFace};
    toolkit::Picture held{form, {50, 10}, toolkit::Bitmap(30, 30, 1), false};
    held.OnMouseUp = [](toolkit::Control&, MouseButton, toolkit::ShiftState, int, int) {
        throw std::runtime_error("released");
    };
    MoveTo(160, 120);
    Press();
    app.ShowException("first");
    Pump();
    std::vector<std::string> messages;
    for (const toolkit::ErrorBox* box : app.ErrorBoxes()) messages.push_back(box->Message());
    EXPECT_EQ(messages, (std::vector<std::string>{"released.", "first."}));
    Release();
    ClickOk();
    ClickOk();
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(ErrorBoxTest, EnterEscapeSpaceAndTheWindowCloseButtonCloseIt) {
    const std::function<void(ErrorBoxTest&)> ways[] = {
        [](ErrorBoxTest& t) { t.backend.PressKey(toolkit::Key::Enter); },
        [](ErrorBoxTest& t) { t.backend.PressKey(toolkit::Key::Escape); },
        [](ErrorBoxTest& t) { t.backend.PressKey(toolkit::Key::Space); },
        [](ErrorBoxTest& t) { t.backend.RequestClose(t.Box()->Id()); },
    };
    for (const auto& way : ways) {
        app.ShowException("x");
        Pump();
        ASSERT_NE(Box(), nullptr);
        way(*this);
        Pump();
        EXPECT_EQ(Box(), nullptr);
    }
    // Other keys do not.
    app.ShowException("x");
    Pump();
    backend.PressKey(toolkit::Key::Other);
    Pump();
    EXPECT_NE(Box(), nullptr);
}

TEST_F(ErrorBoxTest, ItsOkButtonTakesThePointerCaptureLikeAnyControlAndClicksOnlyWhenReleasedOnIt) {
    app.ShowException("x");
    Pump();
    const Point on = OnOk();
    const Point away{on.X - 150, on.Y - 150};  // off the box, over the form
    // The top-left corner of the button's frame: light while raised, shadow while sunken.
    const auto corner = [this] {
        const auto ok = Box()->OkButton.BoundsRect();
        return backend.Capture(Box()->Id()).At(ok.Left, ok.Top);
    };
    const toolkit::Pixel raised = corner();
    MoveTo(on.X, on.Y);
    Press();
    EXPECT_TRUE(Box()->OkButton.Down());
    EXPECT_NE(corner(), raised);
    // The moves off and back reach the held button; a release off it is no click.
    MoveTo(away.X, away.Y);
    EXPECT_FALSE(Box()->OkButton.Down());
    EXPECT_EQ(corner(), raised);
    MoveTo(on.X, on.Y);
    EXPECT_TRUE(Box()->OkButton.Down());
    MoveTo(away.X, away.Y);
    Release();
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(clicks, 0) << "the form beneath took nothing";
    ClickOk();
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(ErrorBoxTest, TheFullStopIsAddedOnlyAfterACharacterAboveIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"File access denied", "File access denied."},
        {"I/O error 32", "I/O error 32."},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a bang!", "Ends with a bang!"},
        {"", ""},
    };
    for (const auto& c : cases) {
        app.ShowException(c.message);
        EXPECT_EQ(Box()->Message(), c.shown);
        backend.PressKey(toolkit::Key::Enter);
        Pump();
    }
}

}  // namespace
