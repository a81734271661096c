// Hover highlighting, dragging by the background, close and background mode.
// Each movement handler sets visibilities in a fixed order and nothing else.
#include "ui/main_window.h"

namespace ui {

void TForm1::Image1MouseMove(Control&, ShiftState, int, int) {
    Image1.SetVisible(false);
    Image2.SetVisible(true);
    Image4.SetVisible(false);
    Image3.SetVisible(true);
}

void TForm1::Image3MouseMove(Control&, ShiftState, int, int) {
    // Background mode is offered only while counting.
    if (!Tmr1.Enabled()) return;
    Image4.SetVisible(true);
    Image3.SetVisible(false);
    Image2.SetVisible(false);
    Image1.SetVisible(true);
}

void TForm1::Image5MouseMove(Control&, ShiftState, int, int) {
    Image6.SetVisible(true);
    Image5.SetVisible(false);
}

void TForm1::Image13MouseMove(Control&, ShiftState, int, int) {
    Image13.SetVisible(false);
    Image14.SetVisible(true);
}

void TForm1::Image7MouseMove(Control&, ShiftState, int, int) {
    Image8.SetVisible(true);
    Image9.SetVisible(true);
    Image7.SetVisible(false);
    Image10.SetVisible(false);
}

void TForm1::Image11MouseMove(Control&, ShiftState, int, int) {
    Image12.SetVisible(true);
    Image9.SetVisible(true);
    Image11.SetVisible(false);
    Image10.SetVisible(false);
}

void TForm1::Image9MouseMove(Control&, ShiftState, int, int) {
    Image10.SetVisible(true);
    Image9.SetVisible(false);
    Image11.SetVisible(true);
    Image7.SetVisible(true);
    Image12.SetVisible(false);
    Image8.SetVisible(false);
}

void TForm1::ResetHover() {
    for (toolkit::Picture* normal : {&Image1, &Image3, &Image7, &Image9, &Image11}) normal->SetVisible(true);
    for (toolkit::Picture* lit : {&Image2, &Image4, &Image8, &Image10, &Image12}) lit->SetVisible(false);
    if (Image6.Visible()) {
        Image5.SetVisible(true);
        Image6.SetVisible(false);
    }
    if (Image14.Visible()) {
        Image13.SetVisible(true);
        Image14.SetVisible(false);
    }
}

void TForm1::Img1MouseMove(Control&, ShiftState, int x, int y) {
    if (!DragActive) {
        ResetHover();
        return;
    }
    // The background sits at the window's origin, so x and y are window
    // coordinates; moving by their distance from the anchor keeps the
    // grabbed point under the pointer.
    SetTop(Top() + y - Label3.Tag);
    SetLeft(Left() + x - Label2.Tag);
}

void TForm1::Img1MouseDown(Control&, MouseButton, ShiftState, int x, int y) {
    DragActive = true;
    Label2.Tag = x;
    Label3.Tag = y;
    // Hold the pointer for any button, so the drag follows it outside the window.
    Img1.SetMouseCapture(true);
}

void TForm1::Img1MouseUp(Control&, MouseButton, ShiftState, int, int) { DragActive = false; }

void TForm1::Image2Click(Control&) { Close(); }

void TForm1::Image4Click(Control&) {
    // Hidden while paused, nothing could ever show the window or end the wait.
    if (!Tmr1.Enabled()) return;
    Hide();
}

}  // namespace ui
