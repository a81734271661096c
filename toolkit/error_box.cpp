#include "toolkit/error_box.h"

#include <algorithm>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/graphics/canvas.h"
#include "toolkit/config.h"
#include "toolkit/text/text_measure.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMinimumWidth = 180;

// Split by hand: a string stream would pull the whole locale machinery of the
// C++ library into the statically linked Windows program.
std::vector<std::string> SplitLines(const std::string& text) {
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

// The error icon on the box's face: a red disc with a white cross.
Bitmap ErrorIcon(FontCache& fonts) {
    Bitmap icon(kIconSize, kIconSize, ColorToPixel(clBtnFace));
    Canvas canvas(icon, {0, 0, kIconSize, kIconSize}, fonts);
    canvas.FillEllipse({0, 0, kIconSize, kIconSize}, Rgb(0xE8, 0x11, 0x23));
    for (int i = 9; i < kIconSize - 9; ++i) {
        canvas.FillRect(Rect::FromSize(i - 1, i - 1, 3, 3), Rgb(0xFF, 0xFF, 0xFF));
        canvas.FillRect(Rect::FromSize(kIconSize - i - 2, i - 1, 3, 3), Rgb(0xFF, 0xFF, 0xFF));
    }
    return icon;
}

}  // namespace

// The box's place and size follow from its text: the icon at the top left,
// the lines beside it, centred on the icon when they are fewer than it is
// tall, the button centred below both.
struct ErrorBox::Layout {
    Rect Bounds;
    std::vector<std::string> Lines;
    std::vector<Rect> LineBoxes;
    Rect Button;

    Layout(Application& application, const std::string& message, Rect ownerArea) : Lines(SplitLines(message)) {
        const auto measure = [&application](const std::string& line) {
            return MeasureText(application.Fonts(), application.Scaling(), UiFont(clBtnText), DecodeUtf8(line));
        };
        const int lineHeight = measure("").LineHeight + 2;
        int textWidth = 0;
        for (const std::string& line : Lines) textWidth = std::max(textWidth, measure(line).Width);
        const int textHeight = lineHeight * static_cast<int>(Lines.size());
        const int width = std::max({kMinimumWidth, 3 * kMargin + kIconSize + textWidth, kButtonWidth + 2 * kMargin});
        const int buttonTop = kMargin + std::max(kIconSize, textHeight) + kMargin;
        const int height = buttonTop + kButtonHeight + kMargin;
        int y = kMargin + std::max(0, (kIconSize - textHeight) / 2);
        for (std::size_t i = 0; i < Lines.size(); ++i, y += lineHeight)
            LineBoxes.push_back({kMargin + kIconSize + kMargin, y, width - kMargin, y + lineHeight});
        Button = Rect::FromSize((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
        const int left = std::max(0, ownerArea.Left + (ownerArea.Width() - width) / 2);
        const int top = std::max(0, ownerArea.Top + (ownerArea.Height() - height) / 2);
        Bounds = Rect::FromSize(left, top, width, height);
    }
};

ErrorBox::ErrorBox(Application& application, std::string message, const Form* owner, Rect ownerArea)
    : ErrorBox(application, message, owner, Layout(application, message, ownerArea)) {}

ErrorBox::ErrorBox(Application& application, std::string message, const Form* owner, const Layout& layout)
    : Form(application, application.Title, layout.Bounds, clBtnFace, WindowKind::Dialog, owner),
      Icon(*this, {kMargin, kMargin}, ErrorIcon(application.Fonts()), false),
      OkButton(*this, layout.Button, "OK", UiFont(clBtnText)),
      message_(std::move(message)),
      previouslyActive_(application.ActiveWindow()) {
    for (std::size_t i = 0; i < layout.Lines.size(); ++i)
        Lines.push_back(
            std::make_unique<Label>(*this, layout.LineBoxes[i], layout.Lines[i], UiFont(clBtnText), Alignment::Left));
    OkButton.OnClick = [this](Control&) { Close(); };
    Show();
    Activate();
}

}  // namespace toolkit
