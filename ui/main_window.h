// The program's one window: its layout, in the designer's creation order, and
// all of its event handlers. The state of the user interface lives in the
// controls themselves (which pictures show, which field is white, whether
// Tmr1 runs); the window keeps only SecondsLeft, DragActive and WindowsDir.
#pragma once

#include <array>
#include <cstdint>

#include "platform/windows_directory.h"
#include "toolkit/application.h"
#include "toolkit/flat_button.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/picture.h"
#include "toolkit/timer.h"
#include "ui/power_off_safeguards.h"
#include "ui/shutdown_answer_wait.h"

namespace ui {

using toolkit::Control;
using toolkit::MouseButton;
using toolkit::ShiftState;

class TForm1 : public toolkit::Form {
public:
    explicit TForm1(toolkit::Application& application);

    // Creation order: later controls lie above earlier ones.
    toolkit::Picture Img1;
    toolkit::Picture Image11;
    toolkit::Picture Image9;
    toolkit::Picture Image7;
    toolkit::Picture Image1;
    toolkit::Picture Image3;
    toolkit::Picture Image5;
    toolkit::Picture Image12;
    toolkit::Picture Image10;
    toolkit::Picture Image8;
    toolkit::Picture Image2;
    toolkit::Picture Image4;
    toolkit::Picture Image6;
    toolkit::Label Label1;
    toolkit::FlatButton SpeedButton1;
    toolkit::FlatButton SpeedButton2;
    toolkit::FlatButton SpeedButton3;
    toolkit::FlatButton SpeedButton4;
    toolkit::FlatButton SpeedButton5;
    toolkit::FlatButton SpeedButton6;
    toolkit::FlatButton SpeedButton7;
    toolkit::FlatButton SpeedButton8;
    toolkit::FlatButton SpeedButton9;
    toolkit::FlatButton SpeedButton10;
    toolkit::Label Label2;
    toolkit::Label Label3;
    toolkit::Label Label4;
    toolkit::Label Label5;
    toolkit::Label Label6;
    toolkit::Picture Image13;
    toolkit::Picture Image14;
    toolkit::Timer Tmr1;

    // The digit keys, SpeedButton1 to SpeedButton10.
    std::array<toolkit::FlatButton*, 10> Keys();

    std::int32_t SecondsLeft = 0;
    bool DragActive = false;
    char WindowsDir[platform::kWindowsDirectorySize] = {};

    // Start and countdown.
    void FormCreate();
    void Tmr1Timer(toolkit::Timer& sender);

    // Hover highlighting.
    void Img1MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image1MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image3MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image5MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image13MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image7MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image11MouseMove(Control& sender, ShiftState shift, int x, int y);
    void Image9MouseMove(Control& sender, ShiftState shift, int x, int y);

    // Dragging, close and background mode.
    void Img1MouseDown(Control& sender, MouseButton button, ShiftState shift, int x, int y);
    void Img1MouseUp(Control& sender, MouseButton button, ShiftState shift, int x, int y);
    void Image2Click(Control& sender);
    void Image4Click(Control& sender);

    // Time entry.
    void Image6Click(Control& sender);
    void Image14Click(Control& sender);
    void Image12Click(Control& sender);
    void Image10Click(Control& sender);
    void Image8Click(Control& sender);
    void Label2Click(Control& sender);
    void Label3Click(Control& sender);
    void Label4Click(Control& sender);
    void SpeedButton1Click(Control& sender);

    // The keyboard: each key presses the button whose click it stands for.
    void FormKeyDown(toolkit::Key key, ShiftState shift);

private:
    // The system's answer to the power-off request, awaited without blocking.
    ShutdownAnswerWait PowerOffAnswer{App()};
    // Awake while counting, and a warning a minute before.
    PowerOffSafeguards Safeguards{App(), platform::SystemSleepBlock(), platform::SystemPowerOffWarning()};

    void BindEvents();
    void SetCollapsedShape();
    void SetExpandedShape();
    void ResetHover();
};

}  // namespace ui
