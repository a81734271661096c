// Every text the window, its tips and the error box draw lies inside the box
// it is drawn in, at every scale and in the face of this build (Liberation
// Sans Narrow on Linux, the embedded Roboto Condensed on Windows): drawn by
// the canvas and its pixels counted, no ink is cut off at a box's edge,
// whatever digits a field or the clock shows.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "toolkit/error_box.h"
#include "toolkit/graphics/canvas.h"
#include "toolkit/text/text_measure.h"
#include "toolkit/tip_form.h"

namespace {

using namespace testing_support;
using toolkit::Alignment;
using toolkit::Font;
using toolkit::Rect;
using toolkit::VerticalPlacement;

constexpr double kScales[] = {1, 1.25, 1.5, 2};

struct Ink {
    int Inside = 0;
    int Outside = 0;
};

// Draws `text` as a control at the application's scale draws it into
// `designBox`, moved by `designShift`, but into a canvas with room all round
// and the layout unchanged; counts the inked pixels on either side of the
// box's edges, or of the edges `inset` device pixels inside them.
Ink InkOf(toolkit::Application& app, Rect designBox, const std::string& text, const Font& designFont,
          Alignment alignment, VerticalPlacement placement = VerticalPlacement::Top, Point designShift = {},
          int inset = 0) {
    constexpr int kMargin = 48;
    // White text on black: red is the coverage. A few levels in 255 are
    // not seen on any screen (Liberation's "к" leaves one of 1 past its advance).
    constexpr unsigned kVisible = 8;
    const toolkit::Scale& scale = app.Scaling();
    const Rect box = scale.ToDevice(designBox);
    const Point shift = scale.ToDevice(designShift);
    Font font = toolkit::DeviceFont(designFont, scale);
    font.Color = toolkit::clWhite;
    // The canvas works in device pixels here. A left-aligned pen starts at
    // the larger box's edge, a centred one at its centre, which is the box's;
    // the same for the baseline.
    toolkit::Bitmap frame(box.Width() + 2 * kMargin, box.Height() + 2 * kMargin);
    toolkit::Canvas canvas(frame, {0, 0, frame.Width(), frame.Height()}, app.Fonts());
    const Point moved{shift.X + (alignment == Alignment::Left ? kMargin : 0),
                      shift.Y + (placement == VerticalPlacement::Top ? kMargin : 0)};
    canvas.DrawText({0, 0, frame.Width(), frame.Height()}, text, font, alignment, placement, moved);
    const Rect inner{kMargin + inset, kMargin + inset, kMargin + box.Width() - inset, kMargin + box.Height() - inset};
    Ink ink;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            if (toolkit::RedOf(frame.At(x, y)) >= kVisible) (inner.Contains({x, y}) ? ink.Inside : ink.Outside) += 1;
    return ink;
}

void ExpectFits(const Ink& ink, const std::string& text, double scale, const char* where) {
    EXPECT_GT(ink.Inside, 0) << "\"" << text << "\" at " << scale << " " << where;
    EXPECT_EQ(ink.Outside, 0) << "\"" << text << "\" at " << scale << " " << where;
}

void ExpectLabelFits(toolkit::Application& app, const toolkit::Label& label, double scale) {
    ExpectFits(InkOf(app, label.BoundsRect(), label.Caption(), label.GetFont(), Alignment::Left), label.Caption(),
               scale, "in its box");
}

class TextFit : public ::testing::TestWithParam<double> {
protected:
    MainWindowDriver driver{GetParam()};
    void SetUp() override { driver.Start(); }
    ui::TForm1& Form() { return *driver.form; }
};

TEST_P(TextFit, EveryTwoDigitFieldTextLiesInsideItsField) {
    for (const toolkit::Label* field : {&Form().Label2, &Form().Label3, &Form().Label4})
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string text(2, digit);
            ExpectFits(InkOf(driver.app, field->BoundsRect(), text, field->GetFont(), Alignment::Left), text,
                       GetParam(), "in a field");
        }
}

TEST_P(TextFit, TheClockAndTheColonsLieInsideTheirBoxes) {
    const toolkit::Label& clock = Form().Label1;
    for (const char* text : {"00:00:00", "88:88:88", "99:59:59"})
        ExpectFits(InkOf(driver.app, clock.BoundsRect(), text, clock.GetFont(), Alignment::Center), text, GetParam(),
                   "in the clock");
    for (const toolkit::Label* colon : {&Form().Label5, &Form().Label6}) ExpectLabelFits(driver.app, *colon, GetParam());
}

TEST_P(TextFit, KeyCaptionsLieInsideTheEdgeOfTheirKeysAlsoWhenPressed) {
    const int edge = std::max(1, driver.app.Scaling().ToDevice(1));
    for (const toolkit::FlatButton* key : Form().Keys())
        for (const Point shift : {Point{0, 0}, Point{1, 1}})
            ExpectFits(InkOf(driver.app, key->BoundsRect(), key->Caption(), key->GetFont(), Alignment::Center,
                             VerticalPlacement::Center, shift, edge),
                       key->Caption(), GetParam(), "inside its key's edge");
}

TEST_P(TextFit, EveryTipFitsItsTextInItsTipWindow) {
    int tips = 0;
    for (const toolkit::Control* control : Form().Controls()) {
        if (!control->HasTip()) continue;
        ++tips;
        const toolkit::TipForm tip(driver.app, Form(), {0, 0}, control->Hint);
        ExpectLabelFits(driver.app, tip.Text, GetParam());
    }
    EXPECT_GT(tips, 0) << "no control has a tip";
}

TEST_P(TextFit, TheErrorBoxFitsALongMessage) {
    const std::string message =
        "Power-off request failed: Ввести новое время, Таймер выключения, Фоновый режим — "
        "org.freedesktop.DBus.Error.AccessDenied: Permission denied (WWWWWWWWWW mmmmmmmmmm)";
    driver.app.ShowException(message + "\nsecond line: Принять новое время");
    ASSERT_EQ(driver.app.ErrorBoxes().size(), 1u);
    const toolkit::ErrorBox& box = *driver.app.ErrorBoxes()[0];
    ASSERT_EQ(box.Lines.size(), 2u);
    for (const auto& line : box.Lines) ExpectLabelFits(driver.app, *line, GetParam());
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, TextFit, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Percent" + std::to_string(static_cast<int>(info.param * 100));
                         });

}  // namespace
