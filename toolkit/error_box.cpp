#include "toolkit/error_box.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/canvas.h"
#include "toolkit/config.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMinimumWidth = 180;

Font BoxFont() {
    Font font;
    font.Height = config::kUiFontHeight;
    font.Color = clBtnText;
    return font;
}

// Split by hand: a string stream would pull the whole locale machinery of the
// C++ library into the statically linked Windows program.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

int LineHeight(FontCache& fonts) {
    const FontMetrics m = fonts.MetricsOf(BoxFont());
    return m.Ascent + m.Descent + 2;
}

}  // namespace

ErrorBox::ErrorBox(Application& application, std::string message, WindowId owner, Rect ownerArea)
    : application_(application), message_(std::move(message)), previouslyActive_(application.ActiveWindow()) {
    FontCache& fonts = application_.Fonts();
    int textWidth = 0;
    const std::vector<std::string> lines = Lines(message_);
    for (const std::string& line : lines) textWidth = std::max(textWidth, fonts.TextWidth(BoxFont(), DecodeUtf8(line)));
    const int textHeight = LineHeight(fonts) * static_cast<int>(lines.size());
    const int width = std::max({kMinimumWidth, 3 * kMargin + kIconSize + textWidth, kButtonWidth + 2 * kMargin});
    const int buttonTop = kMargin + std::max(kIconSize, textHeight) + kMargin;
    const int height = buttonTop + kButtonHeight + kMargin;
    okButton_ = Rect::FromSize((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
    const Scale& scale = application_.Scaling();
    framebuffer_ = Bitmap(scale.ToDevice(width), scale.ToDevice(height));

    const int left = std::max(0, ownerArea.Left + (ownerArea.Width() - width) / 2);
    const int top = std::max(0, ownerArea.Top + (ownerArea.Height() - height) / 2);
    Backend& backend = application_.Native();
    id_ = backend.CreateWindow(
        {WindowKind::Dialog, application_.Title, scale.ToDevice(Rect::FromSize(left, top, width, height)), owner});
    dirty_ = {0, 0, framebuffer_.Width(), framebuffer_.Height()};
    PaintPending();
    backend.SetVisible(id_, true);
    backend.Activate(id_);
}

ErrorBox::~ErrorBox() { application_.Native().DestroyWindow(id_); }

void ErrorBox::PointerMoved(Point position) {
    const bool on = okButton_.Contains(position);
    if (on == pointerOnButton_) return;
    pointerOnButton_ = on;
    if (pressed_) dirty_ = dirty_.Union(application_.Scaling().ToDevice(okButton_));
}

void ErrorBox::ButtonPressed(MouseButton button, Point position) {
    if (button != MouseButton::Left || !okButton_.Contains(position)) return;
    pressed_ = true;
    pointerOnButton_ = true;
    application_.Native().SetPointerCapture(id_, true);
    dirty_ = dirty_.Union(application_.Scaling().ToDevice(okButton_));
}

void ErrorBox::ButtonReleased(MouseButton button, Point position) {
    if (button != MouseButton::Left || !pressed_) return;
    pressed_ = false;
    application_.Native().SetPointerCapture(id_, false);
    dirty_ = dirty_.Union(application_.Scaling().ToDevice(okButton_));
    if (okButton_.Contains(position)) finished_ = true;
}

void ErrorBox::KeyPressed(Key key) {
    if (key == Key::Enter || key == Key::Escape || key == Key::Space) finished_ = true;
}

void ErrorBox::Exposed(Rect deviceArea) { dirty_ = dirty_.Union(deviceArea); }

void ErrorBox::PaintPending() {
    if (dirty_.Empty()) return;
    const Rect area = dirty_.Intersect({0, 0, framebuffer_.Width(), framebuffer_.Height()});
    dirty_ = {};
    Paint();
    application_.Native().Present(id_, framebuffer_, area);
}

void ErrorBox::Paint() {
    FontCache& fonts = application_.Fonts();
    const Scale& scale = application_.Scaling();
    Canvas canvas(framebuffer_, {0, 0, framebuffer_.Width(), framebuffer_.Height()}, fonts, scale);
    const int width = static_cast<int>(std::lround(framebuffer_.Width() / scale.Factor()));
    const int height = static_cast<int>(std::lround(framebuffer_.Height() / scale.Factor()));
    canvas.FillRect({0, 0, width, height}, ColorToPixel(clBtnFace));

    // The error icon: a red disc with a white cross.
    const Rect icon = Rect::FromSize(kMargin, kMargin, kIconSize, kIconSize);
    canvas.FillEllipse(icon, Rgb(0xE8, 0x11, 0x23));
    for (int i = 9; i < kIconSize - 9; ++i) {
        canvas.FillRect(Rect::FromSize(icon.Left + i - 1, icon.Top + i - 1, 3, 3), Rgb(0xFF, 0xFF, 0xFF));
        canvas.FillRect(Rect::FromSize(icon.Right - i - 2, icon.Top + i - 1, 3, 3), Rgb(0xFF, 0xFF, 0xFF));
    }

    const Font font = BoxFont();
    const int lineHeight = LineHeight(fonts);
    const std::vector<std::string> lines = Lines(message_);
    int y = kMargin + std::max(0, (kIconSize - lineHeight * static_cast<int>(lines.size())) / 2);
    for (const std::string& line : lines) {
        canvas.DrawText({icon.Right + kMargin, y, width - kMargin, y + lineHeight}, line, font, Alignment::Left);
        y += lineHeight;
    }

    const bool down = pressed_ && pointerOnButton_;
    const Pixel light = ColorToPixel(clBtnHighlight);
    const Pixel shadow = ColorToPixel(clBtnShadow);
    canvas.Frame(okButton_, down ? shadow : light, down ? light : shadow);
    const int shift = down ? 1 : 0;
    canvas.DrawText(okButton_, "OK", font, Alignment::Center, VerticalPlacement::Center, {shift, shift});
}

}  // namespace toolkit
