#pragma once

#include "toolkit/button.h"

namespace toolkit {

// A see-through button: no face, only its centred caption, a thin raised edge
// while the pointer is over it and a sunken one, with the caption one pixel
// right and down, while it is held. It never takes the keyboard focus.
class FlatButton : public Button {
public:
    using Button::Button;

private:
    void Paint(Canvas& canvas) const override;
    void HotChanged(bool hot) override;

    bool hot_ = false;
};

}  // namespace toolkit
