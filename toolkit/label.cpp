#include "toolkit/label.h"

#include <utility>

#include "toolkit/application.h"
#include "toolkit/form.h"
#include "toolkit/text/font_cache.h"
#include "toolkit/text/text_layout.h"
#include "toolkit/text/utf8.h"

namespace toolkit {

Label::Label(Form& owner, Rect bounds, std::string caption, Font font, Alignment alignment)
    : Control(owner, bounds), caption_(std::move(caption)), font_(std::move(font)), alignment_(alignment) {}

void Label::SetCaption(std::string caption) {
    if (caption == caption_) return;
    const Rect changed = ChangedArea(caption);
    caption_ = std::move(caption);
    Invalidate(changed);
}

// Where the new caption's pixels can differ from the old one's: the ink of
// the glyphs that change. The clock changes a digit or two a second;
// repainting only those keeps a tick cheap.
Rect Label::ChangedArea(const std::string& next) const {
    const Rect whole = BoundsRect();
    if (!Owner().App().Scaling().Identity()) return whole;
    const std::u32string before = DecodeUtf8(caption_);
    const std::u32string after = DecodeUtf8(next);
    FontCache& fonts = Owner().App().Fonts();
    if (before.size() != after.size() || before.empty() || fonts.TextWidth(font_, before) != fonts.TextWidth(font_, after))
        return whole;
    // Captions that differ only in malformed bytes decode alike and look alike.
    if (before == after) return {};
    std::size_t first = 0;
    while (before[first] == after[first]) ++first;
    std::size_t end = before.size();
    while (before[end - 1] == after[end - 1]) --end;
    // Of equal widths, both captions start at the same place and keep the
    // unchanged glyphs where they were.
    const Point origin = TextOrigin(fonts, font_, whole, before, alignment_, VerticalPlacement::Top);
    const Rect ink = GlyphInk(fonts, font_, before, origin, first, end).Union(GlyphInk(fonts, font_, after, origin, first, end));
    return ink.Intersect(whole);
}

void Label::SetFontColor(TColor color) {
    if (color == font_.Color) return;
    font_.Color = color;
    Invalidate();
}

void Label::Paint(Canvas& canvas) const { canvas.DrawText(BoundsRect(), caption_, font_, alignment_); }

std::optional<AccessibleDescription> Label::Describe() const {
    if (Decorative) return std::nullopt;
    AccessibleDescription description;
    description.Text = caption_;
    description.Pressable = static_cast<bool>(OnClick);
    if (SelectedColor) {
        description.Role = platform::AccessibleRole::Text;
        description.Name = Hint;
        description.Selectable = true;
        description.Selected = font_.Color == *SelectedColor;
    } else {
        description.Name = caption_;
        description.AnnouncedLength = AnnouncedLength;
    }
    return description;
}

}  // namespace toolkit
