/*
 * Measures the text first, sizes the window to it plus padding on both sides, and lets the label
 * fill what the padding leaves.
 */
#include "toolkit/tip_form.h"

#include "toolkit/application.h"
#include "toolkit/config.h"
#include "toolkit/text/text_measure.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

constexpr int kPaddingX = 4;
constexpr int kPaddingY = 2;

Rect TipBounds(Application& application, Point place, const std::string& text) {
    const TextExtent extent =
        MeasureText(application.Fonts(), application.Scaling(), UiFont(clInfoText), DecodeUtf8(text));
    return Rect::FromSize(place.X, place.Y, extent.Width + 2 * kPaddingX, extent.LineHeight + 2 * kPaddingY);
}

}  // namespace

// The base is built before Text, so the label can take its rectangle from the client size. Both
// use UiFont(clInfoText), which keeps the measured width valid for the drawn text.
TipForm::TipForm(Application& application, const Form& owner, Point place, const std::string& text)
    : Form(application, text, TipBounds(application, place, text), clInfoBk, WindowKind::Tooltip, &owner),
      Text(*this, {kPaddingX, kPaddingY, ClientWidth() - kPaddingX, ClientHeight() - kPaddingY}, text, UiFont(clInfoText),
           Alignment::Left) {}

void TipForm::PaintBackground(Canvas& canvas) const {
    // The frame comes second, or the background would cover it.
    Form::PaintBackground(canvas);
    const Pixel frame = ColorToPixel(clInfoText);
    canvas.Frame({0, 0, ClientWidth(), ClientHeight()}, frame, frame);
}

}  // namespace toolkit
