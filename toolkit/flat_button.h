#pragma once

#include <string>

#include "toolkit/control.h"
#include "toolkit/font.h"

namespace toolkit {

// A see-through button: no face, only its centred caption, a thin raised edge
// while the pointer is over it and a sunken one, with the caption one pixel
// right and down, while it is held. It never takes the keyboard focus.
class FlatButton : public Control {
public:
    FlatButton(Form& owner, Rect bounds, std::string caption, Font font);

    const std::string& Caption() const { return caption_; }
    const Font& GetFont() const { return font_; }
    void Paint(Canvas& canvas) const override;
    bool ClicksOnDoublePress() const override { return true; }
    void HotChanged(bool hot) override;
    void DownChanged(bool down) override;

private:
    std::string caption_;
    Font font_;
    bool hot_ = false;
    bool down_ = false;
};

}  // namespace toolkit
