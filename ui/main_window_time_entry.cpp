// Edit mode: the three time fields, their selection, the digit keypad and
// accepting the fields as the new countdown.
#include <string>

#include "storage/integer_text.h"
#include "storage/start_time_file.h"
#include "ui/clock_text.h"
#include "ui/main_window.h"

namespace ui {

using toolkit::clHighlight;
using toolkit::clWhite;

namespace {

// The second character, or nothing for a shorter text.
std::string SecondCharacter(const std::string& text) { return text.size() >= 2 ? text.substr(1, 1) : std::string(); }

// Shifts `digit` in from the right, holding the tens at 5 so minutes and
// seconds never reach 60.
void TypeSexagesimal(toolkit::Label& field, const std::string& digit) {
    std::string text = field.Caption();
    if (storage::StrToInt(SecondCharacter(text)) > 5) text = "05";
    field.SetCaption(SecondCharacter(text) + digit);
}

void Select(toolkit::Label& white, toolkit::Label& first, toolkit::Label& second) {
    white.SetFontColor(clWhite);
    first.SetFontColor(clHighlight);
    second.SetFontColor(clHighlight);
}

}  // namespace

void TForm1::Image6Click(Control&) {
    Image6.SetVisible(false);
    Image14.SetVisible(true);
    Tmr1.SetEnabled(false);
    Safeguards.Stopped();
    Label1.SetVisible(false);
    for (toolkit::Label* field : {&Label2, &Label3, &Label4, &Label5, &Label6}) field->SetVisible(true);
    Label2.SetFontColor(clWhite);
    SetExpandedShape();
}

void TForm1::Image14Click(Control&) {
    Image14.SetVisible(false);
    Image6.SetVisible(true);
    Tmr1.SetEnabled(true);
    Safeguards.Counting();
    SetCollapsedShape();
    const std::int32_t hours = storage::StrToInt(Label2.Caption());
    const std::int32_t minutes = storage::StrToInt(Label3.Caption());
    const std::int32_t seconds = storage::StrToInt(Label4.Caption());
    SecondsLeft = storage::TotalSeconds(hours, minutes, seconds);
    Label1.SetCaption(FormatClock(SecondsLeft));
    Label1.SetVisible(true);
    for (toolkit::Label* field : {&Label2, &Label3, &Label4, &Label5, &Label6}) field->SetVisible(false);
    Label3.SetFontColor(clHighlight);
    Label4.SetFontColor(clHighlight);
    storage::StoreStartTime(WindowsDir, Label2.Caption(), Label3.Caption(), Label4.Caption());
}

void TForm1::Image12Click(Control&) { Select(Label2, Label3, Label4); }
void TForm1::Image10Click(Control&) { Select(Label3, Label2, Label4); }
void TForm1::Image8Click(Control&) { Select(Label4, Label3, Label2); }
void TForm1::Label2Click(Control&) { Select(Label2, Label4, Label3); }
void TForm1::Label3Click(Control&) { Select(Label3, Label4, Label2); }
void TForm1::Label4Click(Control&) { Select(Label4, Label2, Label3); }

void TForm1::SpeedButton1Click(Control& sender) {
    const std::string digit = std::to_string(sender.Tag);
    // Each field is tested on its own; none excludes the others.
    if (Label2.FontColor() == clWhite) Label2.SetCaption(SecondCharacter(Label2.Caption()) + digit);
    if (Label3.FontColor() == clWhite) TypeSexagesimal(Label3, digit);
    if (Label4.FontColor() == clWhite) TypeSexagesimal(Label4, digit);
}

}  // namespace ui
