#include "toolkit/label.h"

#include <utility>

namespace toolkit {

Label::Label(Form& owner, Rect bounds, std::string caption, Font font, Alignment alignment)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)), alignment_(alignment) {}

void Label::SetCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    Invalidate();
}

void Label::SetFontColor(TColor color) {
    if (color == font_.Color) return;
    font_.Color = color;
    Invalidate();
}

void Label::Paint(Canvas& canvas) const { canvas.DrawText(BoundsRect(), caption_, font_, alignment_); }

}  // namespace toolkit
