#pragma once

#include "toolkit/button.h"

namespace toolkit {

// A button with a face and a raised frame, sunken with its caption one pixel
// right and down while it is held. Enter, Escape and Space click it too while
// its form is active (the error box has no other button).
class PushButton : public Button {
public:
    using Button::Button;

private:
    void Paint(Canvas& canvas) const override;
    bool Opaque() const override { return true; }
    bool KeyPressed(Key key, ShiftState shift) override;
};

}  // namespace toolkit
