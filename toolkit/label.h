#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "toolkit/control.h"
#include "toolkit/text/font.h"

namespace toolkit {

// Text in a fixed box, drawn from its top, transparent over what lies beneath.
class Label : public Control {
public:
    Label(Form& owner, Rect bounds, std::string caption, Font font, Alignment alignment);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    const Font& GetFont() const { return font_; }
    TColor FontColor() const { return font_.Color; }
    void SetFontColor(TColor color);

    // A label with a selected colour is a field to a screen reader: named by
    // its tip, its caption the value, selected while its font has that colour.
    std::optional<TColor> SelectedColor;
    // Other labels are named by their caption; see AccessibleDescription.
    std::size_t AnnouncedLength = std::string::npos;

private:
    void Paint(Canvas& canvas) const override;
    std::optional<AccessibleDescription> Describe() const override;
    Rect ChangedArea(const std::string& next) const;

    std::string caption_;
    Font font_;
    Alignment alignment_;
};

}  // namespace toolkit
