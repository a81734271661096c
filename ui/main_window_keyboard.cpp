// The keyboard's way to every button, as desktop programs spell it: Ctrl+N
// for a new time, Ctrl+H to hide, Ctrl+Q to close; in edit mode the digits
// as the keypad, Tab and Right to the next field, Shift+Tab and Left to the
// one before (round the three), and Enter as OK. Each key presses its button,
// so the button's own handler decides, as it does for a click: a button that
// is not on screen (NEW while editing, the keypad while counting) takes no key.
#include "ui/main_window.h"

namespace ui {

using toolkit::Key;
using toolkit::ssAlt;
using toolkit::ssCtrl;
using toolkit::ssShift;

void TForm1::FormKeyDown(Key key, ShiftState shift) {
    if ((shift & (ssCtrl | ssAlt)) == ssCtrl) {
        switch (key) {
        case Key::N: Image6.Press(); return;
        case Key::H: Image4.Press(); return;
        case Key::Q: Image2.Press(); return;
        default: return;
        }
    }
    if ((shift & (ssCtrl | ssAlt)) != 0) return;

    if (const int digit = toolkit::DigitOf(key); digit >= 0) {
        for (toolkit::FlatButton* button : {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4, &SpeedButton5,
                                            &SpeedButton6, &SpeedButton7, &SpeedButton8, &SpeedButton9, &SpeedButton10})
            if (button->Tag == digit) button->Press();
        return;
    }
    if (key == Key::Enter) {
        Image14.Press();
        return;
    }
    int step = 0;
    if (key == Key::Right || (key == Key::Tab && !(shift & ssShift))) step = 1;
    if (key == Key::Left || (key == Key::Tab && (shift & ssShift))) step = 2;  // one back, round three
    if (step == 0) return;
    toolkit::Label* const fields[] = {&Label2, &Label3, &Label4};
    toolkit::Picture* const buttons[] = {&Image12, &Image10, &Image8};
    int selected = 0;
    for (int i = 2; i >= 0; --i)
        if (fields[i]->FontColor() == toolkit::clWhite) selected = i;
    buttons[(selected + step) % 3]->Press();
}

}  // namespace ui
