#pragma once

#include <string>

#include "toolkit/control.h"
#include "toolkit/font.h"

namespace toolkit {

// A button with a face and a raised frame, sunken with its caption one pixel
// right and down while the left button holds it with the pointer on it.
// Enter, Escape and Space click it too while its form is active: it is the
// only button of the box it sits on.
class PushButton : public Control {
public:
    PushButton(Form& owner, Rect bounds, std::string caption, Font font);

    const std::string& Caption() const { return caption_; }
    bool Down() const { return down_; }
    void Paint(Canvas& canvas) const override;
    bool Opaque() const override { return true; }
    bool ClicksOnDoublePress() const override { return true; }
    void DownChanged(bool down) override;
    bool KeyPressed(Key key) override;

private:
    std::string caption_;
    Font font_;
    bool down_ = false;
};

}  // namespace toolkit
