#pragma once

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

private:
    void Paint(Canvas& canvas) const override;
    Rect ChangedArea(const std::string& next) const;

    std::string caption_;
    Font font_;
    Alignment alignment_;
};

}  // namespace toolkit
