// Every text of the window lies inside the box the layout gives it, in the
// face of this build (Liberation Sans Narrow on Linux, the embedded Roboto
// Condensed on Windows): no ink is cut at a box's edge, whatever digits a
// field or the clock shows.
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "toolkit/graphics/canvas.h"
#include "toolkit/config.h"
#include "toolkit/text/font_cache.h"
#include "toolkit/text/utf8.h"

namespace {

using namespace testing_support;
using toolkit::Alignment;
using toolkit::Font;
using toolkit::VerticalPlacement;

class TextFits : public MainWindowApp {
public:
    TextFits() { Start(); }

    struct Ink {
        int Inside = 0;
        int Outside = 0;
    };
    // Draws `text` as the control would into `box`, but clipped to a box
    // `kMargin` larger all round with the layout unchanged, and counts the ink
    // on either side of `box`'s edges.
    Ink InkOf(platform::Rect box, const std::string& text, Font font, Alignment alignment,
              VerticalPlacement placement = VerticalPlacement::Top, Point shift = {}) {
        constexpr int kMargin = 24;
        // White text on black: red is the coverage. A few levels in 255 are
        // not seen on any screen (Liberation's "к" leaves one of 1 past its advance).
        constexpr unsigned kVisible = 8;
        font.Color = toolkit::clWhite;
        toolkit::Bitmap frame(box.Width() + 2 * kMargin, box.Height() + 2 * kMargin);
        toolkit::Canvas canvas(frame, {0, 0, frame.Width(), frame.Height()}, app.Fonts());
        // A left-aligned pen starts at the larger box's edge, a centred one at
        // its centre, which is the box's; the same for the baseline.
        const Point moved{shift.X + (alignment == Alignment::Left ? kMargin : 0),
                          shift.Y + (placement == VerticalPlacement::Top ? kMargin : 0)};
        canvas.DrawText({0, 0, frame.Width(), frame.Height()}, text, font, alignment, placement, moved);
        const platform::Rect inner = platform::Rect::FromSize(kMargin, kMargin, box.Width(), box.Height());
        Ink ink;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                if (toolkit::RedOf(frame.At(x, y)) >= kVisible)
                    (inner.Contains({x, y}) ? ink.Inside : ink.Outside) += 1;
        return ink;
    }
};

TEST_F(TextFits, EveryTwoDigitFieldTextLiesInsideItsField) {
    for (const toolkit::Label* field : {&form->Label2, &form->Label3, &form->Label4})
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string text(2, digit);
            const Ink ink = InkOf(field->BoundsRect(), text, field->GetFont(), Alignment::Left);
            EXPECT_GT(ink.Inside, 0) << text;
            EXPECT_EQ(ink.Outside, 0) << text << " in the field at " << field->Left();
        }
}

TEST_F(TextFits, TheClockAndTheColonsLieInsideTheirBoxes) {
    for (const char* text : {"00:00:00", "88:88:88", "99:59:59"}) {
        const Ink ink = InkOf(form->Label1.BoundsRect(), text, form->Label1.GetFont(), Alignment::Center);
        EXPECT_GT(ink.Inside, 0) << text;
        EXPECT_EQ(ink.Outside, 0) << text;
    }
    for (const toolkit::Label* colon : {&form->Label5, &form->Label6}) {
        const Ink ink = InkOf(colon->BoundsRect(), colon->Caption(), colon->GetFont(), Alignment::Left);
        EXPECT_GT(ink.Inside, 0);
        EXPECT_EQ(ink.Outside, 0) << "the colon at " << colon->Left();
    }
}

TEST_F(TextFits, KeyCaptionsLieInsideTheirKeysAlsoWhenPressed) {
    const std::vector<const toolkit::FlatButton*> keys = {
        &form->SpeedButton1, &form->SpeedButton2, &form->SpeedButton3, &form->SpeedButton4, &form->SpeedButton5,
        &form->SpeedButton6, &form->SpeedButton7, &form->SpeedButton8, &form->SpeedButton9, &form->SpeedButton10};
    for (const toolkit::FlatButton* key : keys)
        for (const Point shift : {Point{0, 0}, Point{1, 1}}) {
            // Inside the one-pixel edge the key draws around itself.
            const platform::Rect face = key->BoundsRect();
            const platform::Rect inside{face.Left + 1, face.Top + 1, face.Right - 1, face.Bottom - 1};
            const Ink ink = InkOf(face, key->Caption(), key->GetFont(), Alignment::Center, VerticalPlacement::Center,
                                  shift);
            const Ink within = InkOf(inside, key->Caption(), key->GetFont(), Alignment::Center,
                                     VerticalPlacement::Center, shift);
            EXPECT_GT(ink.Inside, 0) << key->Caption();
            EXPECT_EQ(ink.Outside, 0) << key->Caption();
            EXPECT_EQ(within.Outside, 0) << key->Caption() << " touches the key's edge";
        }
}

// A tip's box is as wide as its text's advance: the ink must not reach past it.
TEST_F(TextFits, EveryTipLiesInsideTheTextBoxItsTipMakes) {
    const std::vector<const toolkit::Control*> tipped = {
        &form->Image12, &form->Image10, &form->Image8, &form->Image2, &form->Image4, &form->Image6,
        &form->Label1,  &form->Label2,  &form->Label3, &form->Label4, &form->Image14, &form->SpeedButton1};
    Font font;
    font.Height = toolkit::config::kUiFontHeight;
    for (const toolkit::Control* control : tipped) {
        ASSERT_TRUE(control->HasTip());
        const toolkit::FontMetrics metrics = app.Fonts().MetricsOf(font);
        const int width = app.Fonts().TextWidth(font, toolkit::DecodeUtf8(control->Hint));
        const Ink ink = InkOf({0, 0, width, metrics.Ascent + metrics.Descent}, control->Hint, font, Alignment::Left);
        EXPECT_GT(ink.Inside, 0) << control->Hint;
        EXPECT_EQ(ink.Outside, 0) << control->Hint;
    }
}

}  // namespace
