// Tooltips and the error box fit their text at every scale: the text drawn
// in each box, with the font it is drawn with, has all its ink inside the
// label that holds it, so nothing is cut off.
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "toolkit/graphics/canvas.h"
#include "toolkit/error_box.h"
#include "toolkit/text/utf8.h"
#include "toolkit/text/text_layout.h"
#include "toolkit/text/text_measure.h"
#include "toolkit/tip_form.h"

namespace {

using namespace testing_support;
using toolkit::Label;
using toolkit::Rect;

constexpr double kScales[] = {1, 1.25, 1.5, 2};

// Where the glyphs of `label`'s caption put ink, in device pixels of its
// form, wherever its box ends: laid out as the canvas draws them.
Rect InkOf(toolkit::Application& app, const Label& label) {
    const toolkit::Scale& scale = app.Scaling();
    const Rect box = scale.ToDevice(label.BoundsRect());
    const toolkit::Font font = toolkit::DeviceFont(label.GetFont(), scale);
    const std::u32string caption = toolkit::DecodeUtf8(label.Caption());
    const toolkit::Point origin =
        toolkit::TextOrigin(app.Fonts(), font, box, caption, toolkit::Alignment::Left, toolkit::VerticalPlacement::Top);
    return toolkit::GlyphInk(app.Fonts(), font, caption, origin, 0, caption.size());
}

void ExpectFits(toolkit::Application& app, const Label& label, double scale) {
    const Rect box = app.Scaling().ToDevice(label.BoundsRect());
    const Rect ink = InkOf(app, label);
    EXPECT_EQ(ink.Intersect(box), ink) << "\"" << label.Caption() << "\" at " << scale << ": ink [" << ink.Left << ", "
                                       << ink.Top << ", " << ink.Right << ", " << ink.Bottom << ") in a box to "
                                       << box.Right << ", " << box.Bottom;
}

std::vector<std::string> TipTexts(const ui::TForm1& form) {
    const toolkit::Control* controls[] = {
        &form.Img1,         &form.Image11,      &form.Image9,       &form.Image7,       &form.Image1,
        &form.Image3,       &form.Image5,       &form.Image12,      &form.Image10,      &form.Image8,
        &form.Image2,       &form.Image4,       &form.Image6,       &form.Label1,       &form.SpeedButton1,
        &form.SpeedButton2, &form.SpeedButton3, &form.SpeedButton4, &form.SpeedButton5, &form.SpeedButton6,
        &form.SpeedButton7, &form.SpeedButton8, &form.SpeedButton9, &form.SpeedButton10, &form.Label2,
        &form.Label3,       &form.Label4,       &form.Label5,       &form.Label6,       &form.Image13,
        &form.Image14};
    std::vector<std::string> texts;
    for (const toolkit::Control* c : controls)
        if (c->HasTip()) texts.push_back(c->Hint);
    return texts;
}

TEST(TextFit, EveryTipFitsItsTextAtEveryScale) {
    for (double scale : kScales) {
        MainWindowDriver driver(scale);
        driver.Start();
        const auto texts = TipTexts(*driver.form);
        ASSERT_GE(texts.size(), 8u);
        for (const std::string& text : texts) {
            const toolkit::TipForm tip(driver.app, *driver.form, {0, 0}, text);
            ExpectFits(driver.app, tip.Text, scale);
        }
    }
}

TEST(TextFit, TheErrorBoxFitsALongMessageAtEveryScale) {
    const std::string message =
        "Power-off request failed: Ввести новое время, Таймер выключения, Фоновый режим — "
        "org.freedesktop.DBus.Error.AccessDenied: Permission denied (WWWWWWWWWW mmmmmmmmmm)";
    for (double scale : kScales) {
        MainWindowDriver driver(scale);
        driver.Start();
        driver.app.ShowException(message + "\nsecond line: Принять новое время");
        ASSERT_EQ(driver.app.ErrorBoxes().size(), 1u);
        const toolkit::ErrorBox& box = *driver.app.ErrorBoxes()[0];
        ASSERT_EQ(box.Lines.size(), 2u);
        for (const auto& line : box.Lines) ExpectFits(driver.app, *line, scale);
    }
}

}  // namespace
