// The window's layout: every control with its place, size, content, font,
// tip, starting visibility and the handler bound to each of its events.
#include <functional>
#include <utility>

#include "ui/main_window.h"
#include "ui/pictures.h"

namespace ui {

namespace {

using platform::Point;
using platform::Rect;
using toolkit::Alignment;
using toolkit::Font;

// Right and bottom are written as origin plus size: 391 by 348. Both window shapes below, 250 wide
// and at most 250 high, fit inside, so switching between them needs no resize.
constexpr Rect kWindowPlace{219, 124, 219 + 391, 124 + 348};

Font LayoutFont(int height, toolkit::TColor color, bool bold = false) {
    Font font;
    font.Height = height;
    font.Color = color;
    font.Bold = bold;
    return font;
}

Font ClockFont() { return LayoutFont(-43, toolkit::clAqua); }
// The height equals the clock's, so the digits keep their size when edit mode swaps Label1 for the
// fields. A field counts as selected while its font is white, so with navy no field starts out
// selected.
Font FieldFont() { return LayoutFont(-43, toolkit::clNavy); }
Font KeyFont() { return LayoutFont(-16, toolkit::clAqua, true); }

// Keys stand 35 apart across and 30 down, which leaves gaps of 4. The lower row ends at 200 + 26 =
// 226, inside the expanded shape's 250.
Rect KeyPlace(int left, int top) { return Rect::FromSize(left, top, 31, 26); }
// Top 55 is also the top of Label1, which the fields replace. A colon at 95 ends at 95 + 9 = 104,
// just before the next field at 105.
Rect FieldPlace(int left, int width) { return Rect::FromSize(left, 55, width, 48); }

void Tip(Control& control, const char* text) {
    control.Hint = text;
    control.ShowHint = true;
}

}  // namespace

// LoadPicture throws LayoutError, so one missing picture stops the construction. Tmr1 starts
// enabled with a 1000 ms period, which is what makes one tick equal one second of SecondsLeft.
TForm1::TForm1(toolkit::Application& application)
    : Form(application, "Form1", kWindowPlace, toolkit::clBtnFace),
      Img1(*this, {0, 0}, LoadPicture("background.jpg"), false),
      Image11(*this, {76, 135}, LoadPicture("hour_normal.bmp"), true),
      Image9(*this, {111, 135}, LoadPicture("minute_normal.bmp"), true),
      Image7(*this, {146, 135}, LoadPicture("second_normal.bmp"), true),
      Image1(*this, {207, 10}, LoadPicture("close_normal.bmp"), true),
      Image3(*this, {171, 10}, LoadPicture("background_mode_normal.bmp"), true),
      Image5(*this, {12, 10}, LoadPicture("new_normal.bmp"), true),
      Image12(*this, {75, 135}, LoadPicture("hour_lit.bmp"), true),
      Image10(*this, {110, 135}, LoadPicture("minute_lit.bmp"), true),
      Image8(*this, {145, 135}, LoadPicture("second_lit.bmp"), true),
      Image2(*this, {205, 10}, LoadPicture("close_lit.bmp"), true),
      Image4(*this, {170, 10}, LoadPicture("background_mode_lit.bmp"), true),
      Image6(*this, {10, 10}, LoadPicture("new_lit.bmp"), true),
      Label1(*this, Rect::FromSize(45, 55, 161, 51), "00:00:00", ClockFont(), Alignment::Center),
      SpeedButton1(*this, KeyPlace(40, 170), "1", KeyFont()),
      SpeedButton2(*this, KeyPlace(75, 170), "2", KeyFont()),
      SpeedButton3(*this, KeyPlace(110, 170), "3", KeyFont()),
      SpeedButton4(*this, KeyPlace(145, 170), "4", KeyFont()),
      SpeedButton5(*this, KeyPlace(180, 170), "5", KeyFont()),
      SpeedButton6(*this, KeyPlace(180, 200), "0", KeyFont()),
      SpeedButton7(*this, KeyPlace(145, 200), "9", KeyFont()),
      SpeedButton8(*this, KeyPlace(110, 200), "8", KeyFont()),
      SpeedButton9(*this, KeyPlace(75, 200), "7", KeyFont()),
      SpeedButton10(*this, KeyPlace(40, 200), "6", KeyFont()),
      Label2(*this, FieldPlace(55, 42), "00", FieldFont(), Alignment::Left),
      Label3(*this, FieldPlace(105, 42), "00", FieldFont(), Alignment::Left),
      Label4(*this, FieldPlace(155, 42), "00", FieldFont(), Alignment::Left),
      Label5(*this, FieldPlace(95, 9), ":", FieldFont(), Alignment::Left),
      Label6(*this, FieldPlace(145, 9), ":", FieldFont(), Alignment::Left),
      Image13(*this, {11, 10}, LoadPicture("ok_normal.bmp"), false),
      Image14(*this, {9, 10}, LoadPicture("ok_lit.bmp"), false),
      Tmr1(application, std::chrono::milliseconds(1000), true) {
    SetIcon(LoadPicture("icon.bmp"));
    application.InformationIcon = LoadPicture("information.bmp");

    // Of each picture pair only the lit one gets a tip and, in BindEvents, a click handler, since
    // moving over the normal one brings the lit one up.
    Tip(Image12, "Час");
    Tip(Image10, "Мин");
    Tip(Image8, "Сек");
    Tip(Image2, "Закрыть");
    Tip(Image4, "Фоновый режим");
    Tip(Image6, "Ввести новое время");
    Tip(Label1, "Таймер выключения");
    Tip(Label2, "Час");
    Tip(Label3, "Мин");
    Tip(Label4, "Сек");
    Tip(Image14, "Принять новое время");

    // Button names do not follow the digits: SpeedButton6 reads "0", giving '0' - '0' = 0, and
    // SpeedButton7 reads "9", giving 9. SpeedButton1Click types the Tag and FormKeyDown matches
    // it, so a caption must start with its digit.
    for (toolkit::FlatButton* key : Keys()) {
        key->Tag = key->Caption()[0] - '0';
        Tip(*key, key->Caption().c_str());
    }

    // To a screen reader, each lit picture and the unlit one in its place are one button.
    for (auto [lit, unlit] : {std::pair{&Image2, &Image1}, {&Image4, &Image3}, {&Image6, &Image5},
                              {&Image14, &Image13}, {&Image12, &Image11}, {&Image10, &Image9}, {&Image8, &Image7}})
        lit->Twin = unlit;
    // White has to match the colour that Select paints and that the keypad and arrow keys test
    // for.
    for (toolkit::Label* field : {&Label2, &Label3, &Label4}) field->SelectedColor = toolkit::clWhite;
    Label5.Decorative = true;
    Label6.Decorative = true;
    // The clock is announced by the minute; its seconds are read on request.
    Label1.AnnouncedLength = 5;

    // This is the counting state: Label1 shows the time and the OK pair waits for edit mode.
    // ResetHover restores the normal picture where it finds Image6 or Image14 visible, so a
    // visible Image14 here would bring up OK during the count.
    for (Control* hidden : std::initializer_list<Control*>{&Image2, &Image4, &Image6, &Label2, &Label3, &Label4,
                                                          &Label5, &Label6, &Image13, &Image14})
        hidden->SetVisible(false);

    BindEvents();
}

void TForm1::BindEvents() {
    using namespace std::placeholders;
    const auto move = [this](void (TForm1::*handler)(Control&, ShiftState, int, int)) {
        return std::bind(handler, this, _1, _2, _3, _4);
    };
    const auto click = [this](void (TForm1::*handler)(Control&)) { return std::bind(handler, this, _1); };

    OnCreate = [this] { FormCreate(); };
    OnKeyDown = [this](toolkit::Key key, ShiftState shift) { FormKeyDown(key, shift); };
    Tmr1.OnTimer = [this](toolkit::Timer& sender) { Tmr1Timer(sender); };
    // The warning's choices: the window back as a second start brings it,
    // or what the close button does.
    Safeguards.OnShow = [this] { App().ShowMainForm(); };
    Safeguards.OnCancel = [this] { Close(); };

    // Press and release also carry the mouse button, hence five placeholders. Img1MouseDown keeps
    // the grab point in Label2.Tag and Label3.Tag, so those tags are not free for other uses.
    Img1.OnMouseDown = std::bind(&TForm1::Img1MouseDown, this, _1, _2, _3, _4, _5);
    Img1.OnMouseUp = std::bind(&TForm1::Img1MouseUp, this, _1, _2, _3, _4, _5);
    Img1.OnMouseMove = move(&TForm1::Img1MouseMove);
    Image11.OnMouseMove = move(&TForm1::Image11MouseMove);
    Image9.OnMouseMove = move(&TForm1::Image9MouseMove);
    Image7.OnMouseMove = move(&TForm1::Image7MouseMove);
    Image1.OnMouseMove = move(&TForm1::Image1MouseMove);
    Image3.OnMouseMove = move(&TForm1::Image3MouseMove);
    Image5.OnMouseMove = move(&TForm1::Image5MouseMove);
    Image13.OnMouseMove = move(&TForm1::Image13MouseMove);

    Image12.OnClick = click(&TForm1::Image12Click);
    Image10.OnClick = click(&TForm1::Image10Click);
    Image8.OnClick = click(&TForm1::Image8Click);
    Image2.OnClick = click(&TForm1::Image2Click);
    Image4.OnClick = click(&TForm1::Image4Click);
    // Same condition as in Image3MouseMove and Image4Click; the three must agree, or a paused
    // window could offer a hide that does nothing.
    Image4.Offered = [this] { return Tmr1.Enabled(); };
    Image6.OnClick = click(&TForm1::Image6Click);
    Image14.OnClick = click(&TForm1::Image14Click);
    Label2.OnClick = click(&TForm1::Label2Click);
    Label3.OnClick = click(&TForm1::Label3Click);
    Label4.OnClick = click(&TForm1::Label4Click);
    for (toolkit::FlatButton* key : Keys()) key->OnClick = click(&TForm1::SpeedButton1Click);
}

// The order is by button number, not by digit: index 5 is the key "0" and index 9 the key "6".
std::array<toolkit::FlatButton*, 10> TForm1::Keys() {
    return {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4, &SpeedButton5,
            &SpeedButton6, &SpeedButton7, &SpeedButton8, &SpeedButton9, &SpeedButton10};
}

// The cut at 125 leaves out the time buttons at 135 and the keypad from 170 without touching their
// visibility.
void TForm1::SetCollapsedShape() {
    platform::SetWindowRgn(Handle(), platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20), platform::TRUE);
}

void TForm1::SetExpandedShape() {
    platform::SetWindowRgn(Handle(), platform::CreateRoundRectRgn(0, 0, 250, 250, 20, 20), platform::TRUE);
}

}  // namespace ui
