#include "toolkit/label.h"

#include <utility>

#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit/text/font_cache.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

Label::Label(Form& owner, Rect bounds, std::string caption, Font font, Alignment alignment)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)), alignment_(alignment) {}

void Label::SetCaption(std::string caption) {
    if (caption == caption_) return;
    const Rect changed = ChangedArea(caption);
    caption_ = std::move(caption);
    Owner().Invalidate(changed);
}

// Where the new caption's pixels can differ from the old one's. The clock
// changes a digit or two a second; repainting only those keeps a tick cheap.
Rect Label::ChangedArea(const std::string& next) const {
    const Rect whole = BoundsRect();
    if (!Owner().App().Scaling().Identity()) return whole;
    const std::u32string before = DecodeUtf8(caption_);
    const std::u32string after = DecodeUtf8(next);
    FontCache& fonts = Owner().App().Fonts();
    const int width = fonts.TextWidth(font_, before);
    if (before.size() != after.size() || before.empty() || width != fonts.TextWidth(font_, after)) return whole;
    std::size_t first = 0;
    while (before[first] == after[first]) ++first;
    std::size_t end = before.size();
    while (before[end - 1] == after[end - 1]) --end;
    int origin = whole.Left;
    if (alignment_ == Alignment::Center) origin += (whole.Width() - width) / 2;
    const std::u32string_view text(before);
    // Glyphs may reach a little past their advance.
    constexpr int kOverhang = 4;
    const int left = origin + fonts.TextWidth(font_, text.substr(0, first)) - kOverhang;
    const int right = origin + fonts.TextWidth(font_, text.substr(0, end)) + kOverhang;
    return Rect{left, whole.Top, right, whole.Bottom}.Intersect(whole);
}

void Label::SetFontColor(TColor color) {
    if (color == font_.Color) return;
    font_.Color = color;
    Invalidate();
}

void Label::Paint(Canvas& canvas) const { canvas.DrawText(BoundsRect(), caption_, font_, alignment_); }

}  // namespace toolkit
