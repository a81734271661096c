// The keyboard: each key does what its button does, through the button's own
// handler, and a new time can be set, accepted and stored with keys alone.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;
using toolkit::Key;
using toolkit::ShiftState;
using toolkit::ssCtrl;
using toolkit::ssShift;

// Shows that the keyboard reaches everything the pointer does. The driver turns keys and clicks
// into steps that take equal time, and writes the state of the window as one line. The main test
// gives two fresh windows the same setup, sends one the key and the other the click, and compares
// the lines. The tests after it use keys alone: digits rolling through a field, a whole new time
// set and stored, and an error box that takes the keys for itself.
class KeyboardDriver : public MainWindowDriver {
public:
    void Click(Point p) { ClickInWindow(p.X, p.Y); }
    // As a click takes its time, so does a key, so both runs keep one clock.
    void Hit(Key key, ShiftState shift = 0) {
        backend.PressKey(key, shift);
        Pump();
        Advance(std::chrono::milliseconds(600));
    }
    void Type(const std::string& digits) {
        // Relies on the digit keys having consecutive codes from Digit0; the string may hold
        // nothing but '0' to '9'.
        for (char d : digits) Hit(static_cast<Key>(static_cast<int>(Key::Digit0) + (d - '0')));
    }
    std::string Fields() const {
        return form->Label2.Caption() + ":" + form->Label3.Caption() + ":" + form->Label4.Caption();
    }
    // Everything a click could change, as one line.
    std::string State() const {
        std::ostringstream out;
        // A closed program is reported as closed whether or not its form still counts as visible.
        out << (app.Terminated() ? "closed" : form->Visible() ? "shown" : "hidden") << " timer "
            << form->Tmr1.Enabled() << " clock " << form->Label1.Visible() << form->Label1.Caption() << " fields "
            << Fields() << " colours";
        // The colours are written in hex. The base sticks to the stream, so it is set back to
        // decimal after each one, or the numbers further on would come out in hex too.
        for (const toolkit::Label* field : {&form->Label2, &form->Label3, &form->Label4})
            out << ' ' << std::hex << field->FontColor() << std::dec;
        out << " pictures ";
        for (const toolkit::Picture* picture :
             {&form->Image1, &form->Image2, &form->Image3, &form->Image4, &form->Image5, &form->Image6, &form->Image7,
              &form->Image8, &form->Image9, &form->Image10, &form->Image11, &form->Image12, &form->Image13,
              &form->Image14})
            out << picture->Visible();
        const platform::Region* shape = form->Shape();
        // The bottom edge tells the collapsed window from the one opened for editing; a form
        // without a shape gives 0.
        out << " shape " << (shape != nullptr ? shape->Bounds().Bottom : 0) << " stored "
            << StoredBytes().value_or("none") << " seconds " << form->SecondsLeft;
        for (const std::string& box : BoxTexts()) out << " box " << box;
        return out.str();
    }
};

using Step = std::function<void(KeyboardDriver&)>;

// The point is captured by value, since the step is kept in a table or a constant and runs long
// after this call has returned.
Step Clicking(Point p) {
    return [p](KeyboardDriver& d) { d.Click(p); };
}
Step Hitting(Key key, ShiftState shift = 0) {
    return [key, shift](KeyboardDriver& d) { d.Hit(key, shift); };
}
// Doing nothing still takes the 600 ms of a key or a click. Without that, a counting window could
// be a tick behind the one it is compared with.
const Step kNothing = [](KeyboardDriver& d) { d.Advance(std::chrono::milliseconds(600)); };
// A click on NEW, so both windows of a case enter edit mode in the same way and with the hours
// selected.
const Step kEditing = Clicking(kNewOrOk);

TEST(KeyboardTest, EachKeyDoesWhatItsButtonDoes) {
    const struct {
        const char* what;
        Step setup;
        Step key;
        Step button;
    } cases[] = {
        {"Ctrl+N enters edit mode", kNothing, Hitting(Key::N, ssCtrl), Clicking(kNewOrOk)},
        {"Ctrl+H hides while counting", kNothing, Hitting(Key::H, ssCtrl), Clicking(kBackgroundMode)},
        {"Ctrl+Q closes", kNothing, Hitting(Key::Q, ssCtrl), Clicking(kClose)},
        {"Ctrl+Q closes in edit mode", kEditing, Hitting(Key::Q, ssCtrl), Clicking(kClose)},
        {"Ctrl+H is refused while paused", kEditing, Hitting(Key::H, ssCtrl), Clicking(kBackgroundMode)},
        {"Ctrl+N does nothing in edit mode", kEditing, Hitting(Key::N, ssCtrl), kNothing},
        {"a digit types as its key", kEditing, Hitting(Key::Digit7), Clicking(testing_support::Key('7'))},
        {"zero types as its key", kEditing, Hitting(Key::Digit0), Clicking(testing_support::Key('0'))},
        {"a digit types nothing while counting", kNothing, Hitting(Key::Digit7), kNothing},
        {"Tab selects the next field", kEditing, Hitting(Key::Tab), Clicking(kMinuteButton)},
        {"Right selects the next field", kEditing, Hitting(Key::Right), Clicking(kMinuteButton)},
        {"Shift+Tab goes round to seconds", kEditing, Hitting(Key::Tab, ssShift), Clicking(kSecondButton)},
        {"Left goes round to seconds", kEditing, Hitting(Key::Left), Clicking(kSecondButton)},
        {"Right from seconds goes round to hours",
         [](KeyboardDriver& d) {
             // The selection has to stand on seconds first, since Right from there is the step
             // that wraps round to hours.
             d.Click(kNewOrOk);
             d.Click(kSecondButton);
         },
         Hitting(Key::Right), Clicking(kHourButton)},
        {"Enter accepts and stores", kEditing, Hitting(Key::Enter), Clicking(kNewOrOk)},
        {"Enter does nothing while counting", kNothing, Hitting(Key::Enter), kNothing},
        {"a letter without Ctrl does nothing", kNothing, Hitting(Key::N), kNothing},
    };
    for (const auto& c : cases) {
        KeyboardDriver byKey;
        byKey.Start();
        c.setup(byKey);
        c.key(byKey);
        // The second window goes through the same setup and the same length of time, so the key
        // and the click are the only difference.
        KeyboardDriver byButton;
        byButton.Start();
        c.setup(byButton);
        c.button(byButton);
        // The line includes the pictures, so Tab must leave the minute button looking as a click
        // on it would, besides selecting the field.
        EXPECT_EQ(byKey.State(), byButton.State()) << c.what;
    }
}

TEST(KeyboardTest, TheKeypadsWorkedExamplesTypedOnTheKeyboard) {
    const struct {
        const char* stored;
        int tabs;  // from hours
        std::string keys;
        // One entry for each character of keys, in the form Fields() returns.
        std::vector<std::string> afterEachKey;
    } cases[] = {
        {"010000", 0, "27", {"12:00:00", "27:00:00"}},
        {"000700", 1, "3", {"00:53:00"}},
        {"004500", 1, "9", {"00:59:00"}},
        {"000059", 2, "9", {"00:00:59"}},
        {"000000", 2, "0", {"00:00:00"}},
        {"000000", 0, "1234", {"01:00:00", "12:00:00", "23:00:00", "34:00:00"}},
        {"000000", 2, "99", {"00:00:09", "00:00:59"}},
        {"000000", 1, "60", {"00:06:00", "00:50:00"}},
    };
    // A digit pushes the old last digit into the tens: "01" and 2 give "12", then 7 gives "27". In
    // minutes and seconds a tens digit above 5 becomes 5, so "07" and 3 make 73 and then "53", and
    // "06" and 0 make "50". Hours have no such limit, as "34" shows.
    for (const auto& c : cases) {
        KeyboardDriver run;
        run.WriteStartTimeFile(c.stored);
        run.Start();
        run.Hit(Key::N, ssCtrl);
        // Edit mode starts on the hours, so one Tab reaches the minutes and two the seconds.
        for (int i = 0; i < c.tabs; ++i) run.Hit(Key::Tab);
        std::vector<std::string> seen;
        for (char key : c.keys) {
            // Typed one at a time, so that the fields can be read between keys.
            run.Type(std::string(1, key));
            seen.push_back(run.Fields());
        }
        EXPECT_EQ(seen, c.afterEachKey) << c.stored << " + " << c.keys;
    }
}

TEST(KeyboardTest, ANewTimeIsSetAcceptedAndStoredWithKeysAlone) {
    KeyboardDriver run;
    run.Start();
    run.Hit(Key::N, ssCtrl);
    // Without a file the fields start at "00", so two digits replace a field completely: "01",
    // then "12".
    run.Type("12");
    run.Hit(Key::Tab);
    run.Type("34");
    run.Hit(Key::Tab);
    run.Type("56");
    run.Hit(Key::Enter);
    EXPECT_EQ(run.Clock(), "12:34:56");
    EXPECT_EQ(run.StoredBytes(), "123456");
    EXPECT_TRUE(run.form->Tmr1.Enabled());
    EXPECT_TRUE(run.form->Label1.Visible());
    // The window looks as after the pointer's OK: NEW under where OK was.
    EXPECT_TRUE(run.form->Image6.Visible());
    EXPECT_FALSE(run.form->Image13.Visible());
    EXPECT_FALSE(run.form->Image14.Visible());
    // With the 600 ms spent by Enter, 1.6 seconds have passed since the time was accepted: one
    // tick, not two.
    run.Advance(std::chrono::seconds(1));
    EXPECT_EQ(run.Clock(), "12:34:55");
}

TEST(KeyboardTest, KeysGoToAnOpenErrorBoxAlone) {
    KeyboardDriver run;
    // "$A" in the hours becomes "A1" once a 1 is typed.
    run.WriteStartTimeFile("$A0000");
    run.Start();
    run.Hit(Key::N, ssCtrl);
    run.Type("1");
    // Typing converts nothing, so the bad value goes unnoticed until Enter tries to accept it.
    ASSERT_EQ(run.BoxTexts().size(), 0u);
    run.Hit(Key::Enter);  // "A1" is no number: the box
    ASSERT_EQ(run.BoxTexts().size(), 1u);
    // The box has the keyboard, so the shortcut that would close the program must not reach the
    // main window.
    run.Hit(Key::Q, ssCtrl);
    EXPECT_FALSE(run.app.Terminated());
    run.Hit(Key::Enter);  // the box's OK
    EXPECT_EQ(run.BoxTexts().size(), 0u);
}

}  // namespace
