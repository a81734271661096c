#pragma once

#include <string>

#include "toolkit/control.h"
#include "toolkit/text/font.h"

namespace toolkit {

// What the flat and the push button share: a centred caption, drawn one
// pixel right and down while the left button holds the button with the
// pointer on it, and a click on the second press of a double click too.
class Button : public Control {
public:
    Button(Form& owner, Rect bounds, std::string caption, Font font);

    const std::string& Caption() const { return caption_; }
    const Font& GetFont() const { return font_; }
    bool Down() const { return down_; }

protected:
    void PaintCaption(Canvas& canvas) const;

private:
    bool ClicksOnDoublePress() const override { return true; }
    void DownChanged(bool down) override;
    // A push button named by its caption.
    std::optional<AccessibleDescription> Describe() const override;

    std::string caption_;
    Font font_;
    bool down_ = false;
};

}  // namespace toolkit
