#include "toolkit/tip_form.h"

#include "toolkit/application.h"
#include "toolkit/config.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

constexpr int kPaddingX = 4;
constexpr int kPaddingY = 2;

Rect TipBounds(Application& application, Point place, const std::string& text) {
    FontCache& fonts = application.Fonts();
    const FontMetrics metrics = fonts.MetricsOf(UiFont(clInfoText));
    const int width = fonts.TextWidth(UiFont(clInfoText), DecodeUtf8(text)) + 2 * kPaddingX;
    const int height = metrics.Ascent + metrics.Descent + 2 * kPaddingY;
    return Rect::FromSize(place.X, place.Y, width, height);
}

}  // namespace

TipForm::TipForm(Application& application, const Form& owner, Point place, const std::string& text)
    : Form(application, text, TipBounds(application, place, text), clInfoBk, WindowKind::Tooltip, &owner),
      Text(*this, {kPaddingX, kPaddingY, ClientWidth() - kPaddingX, ClientHeight() - kPaddingY}, text, UiFont(clInfoText),
           Alignment::Left) {}

void TipForm::PaintBackground(Canvas& canvas) const {
    Form::PaintBackground(canvas);
    const Pixel frame = ColorToPixel(clInfoText);
    canvas.Frame({0, 0, ClientWidth(), ClientHeight()}, frame, frame);
}

}  // namespace toolkit
