// Edit mode, field selection, accepting a new time and the digit keypad.
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;
using toolkit::clHighlight;
using toolkit::clNavy;
using toolkit::clWhite;



// Drives the window in edit mode through real clicks and reads the result back from the form. A
// test starts the program, clicks NEW, picks a field, types on the keypad and clicks the same
// point again, now OK, to accept. It is kept apart from the gtest fixture so that the table tests
// can build a fresh window for each row.
class TimeEntryDriver : public MainWindowDriver {
public:
    void Click(Point p) { ClickInWindow(p.X, p.Y); }
    // Each digit is a full click, so simulated time passes with every key; the countdown stands
    // still meanwhile because edit mode stops Tmr1.
    void Type(const std::string& digits) {
        for (char d : digits) Click(Key(d));
    }
    std::string Fields() const {
        return form->Label2.Caption() + ":" + form->Label3.Caption() + ":" + form->Label4.Caption();
    }
    std::vector<toolkit::TColor> Colors() const {
        return {form->Label2.FontColor(), form->Label3.FontColor(), form->Label4.FontColor()};
    }
    // All three conditions matter: after a failed acceptance the fields are still visible, but
    // Tmr1 runs again, and that does not count as editing.
    bool Editing() const { return !form->Tmr1.Enabled() && form->Label2.Visible() && !form->Label1.Visible(); }
};

class TimeEntryTest : public ::testing::Test, public TimeEntryDriver {};

TEST_F(TimeEntryTest, FirstEntryWithoutAFileThenEntryAfterAnAcceptance) {
    Start();
    Click(kNewOrOk);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(Fields(), "00:00:00");
    // Before anything was accepted the unselected fields are clNavy; the second entry below finds
    // them clHighlight.
    EXPECT_EQ(Colors(), (std::vector<toolkit::TColor>{clWhite, clNavy, clNavy}));
    EXPECT_TRUE(SameRegion(*backend.Find(form->Id())->Shape, SystemRoundRect(250, 250)));
    for (const toolkit::Label* shown : {&form->Label2, &form->Label3, &form->Label4, &form->Label5, &form->Label6})
        EXPECT_TRUE(shown->Visible());
    Click(kNewOrOk);  // accept
    EXPECT_FALSE(Editing());
    EXPECT_TRUE(SameRegion(*backend.Find(form->Id())->Shape, SystemRoundRect(250, 125)));
    Click(kNewOrOk);
    EXPECT_EQ(Colors(), (std::vector<toolkit::TColor>{clWhite, clHighlight, clHighlight}));
}

TEST_F(TimeEntryTest, EachSelectionHandlerSetsItsThreeColors) {
    const struct {
        Point clicked;
        std::vector<toolkit::TColor> colors;
    } cases[] = {
        {kHourButton, {clWhite, clHighlight, clHighlight}},   {kMinuteButton, {clHighlight, clWhite, clHighlight}},
        {kSecondButton, {clHighlight, clHighlight, clWhite}}, {kHourField, {clWhite, clHighlight, clHighlight}},
        {kMinuteField, {clHighlight, clWhite, clHighlight}},  {kSecondField, {clHighlight, clHighlight, clWhite}},
    };
    for (const auto& c : cases) {
        // A fresh window per row keeps one row's selection from passing for the next. The hour
        // field is already white on entry, so its rows show the click through the other two
        // turning from clNavy to clHighlight.
        TimeEntryDriver run;
        run.Start();
        run.Click(kNewOrOk);
        run.Click(c.clicked);
        EXPECT_EQ(run.Colors(), c.colors) << c.clicked.X << "," << c.clicked.Y;
    }
}

TEST_F(TimeEntryTest, AcceptingFiveSecondsShowsStoresAndRequestsSixSecondsLater) {
    Start();
    Click(kNewOrOk);
    Click(kSecondButton);
    Type("5");
    EXPECT_EQ(Fields(), "00:00:05");
    Click(kNewOrOk);
    EXPECT_EQ(Clock(), "00:00:05");
    EXPECT_EQ(StoredBytes(), "000005");
    // Six seconds after the acceptance; the click took 600 ms of them.
    Advance(milliseconds(5400 - 1));
    // Five ticks bring 00:00:05 to zero and the sixth makes the request, so one millisecond before
    // six seconds there must be none.
    EXPECT_EQ(ShutdownRequests(), 0);
    Advance(milliseconds(1));
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(TimeEntryTest, NoTickWhileEditingAndAcceptingUnchangedFieldsRestartsFromThem) {
    WriteStartTimeFile("000100");
    Start();
    Advance(seconds(10));
    EXPECT_EQ(Clock(), "00:00:50");
    Click(kNewOrOk);
    Advance(seconds(30));
    EXPECT_EQ(form->SecondsLeft, 50) << "paused";
    Click(kNewOrOk);
    // The fields hold the start value, not the time left: accepting them untouched goes back to 60
    // seconds, not on from 50.
    EXPECT_EQ(Clock(), "00:01:00");
    EXPECT_EQ(form->SecondsLeft, 60);
}

// The limit of 59 belongs to the keypad, not to stored values: 70 minutes pass through the fields
// unchanged and give 70 * 60 = 4200.
TEST_F(TimeEntryTest, SeventyStoredMinutesCount4200Seconds) {
    WriteStartTimeFile("007000");
    Start();
    Click(kNewOrOk);
    EXPECT_EQ(Fields(), "00:70:00");
    Click(kNewOrOk);
    EXPECT_EQ(form->SecondsLeft, 4200);
}

// A key drops the field's first digit and appends itself: hours 01 and 2 give 12, then 7 gives 27.
// In minutes and seconds a tens digit above 5 becomes 5, so 07 and 3 make 73, shown as 53, and 60
// becomes 50. Hours have no such limit, as 34 shows.
TEST_F(TimeEntryTest, KeypadWorkedExamples) {
    const struct {
        const char* stored;
        Point field;
        std::string keys;
        std::vector<std::string> afterEachKey;
    } cases[] = {
        {"010000", kHourButton, "27", {"12:00:00", "27:00:00"}},
        {"000700", kMinuteButton, "3", {"00:53:00"}},
        {"004500", kMinuteButton, "9", {"00:59:00"}},
        {"000059", kSecondButton, "9", {"00:00:59"}},
        {"000000", kSecondButton, "0", {"00:00:00"}},
        {"000000", kHourButton, "1234", {"01:00:00", "12:00:00", "23:00:00", "34:00:00"}},
        {"000000", kSecondButton, "99", {"00:00:09", "00:00:59"}},
        {"000000", kMinuteField, "60", {"00:06:00", "00:50:00"}},
    };
    for (const auto& c : cases) {
        TimeEntryDriver run;
        run.WriteStartTimeFile(c.stored);
        run.Start();
        run.Click(kNewOrOk);
        run.Click(c.field);
        std::vector<std::string> seen;
        for (char key : c.keys) {
            // One key at a time, so that the text between two keys is checked as well.
            run.Type(std::string(1, key));
            seen.push_back(run.Fields());
        }
        EXPECT_EQ(seen, c.afterEachKey) << c.stored << " + " << c.keys;
    }
}

TEST_F(TimeEntryTest, HexadecimalStoredHoursEndInTheErrorBoxAndTheDocumentedHalfAcceptedState) {
    WriteStartTimeFile("$A0000");
    Start();
    // The hour part "$A" is read as hexadecimal 10, and 10 * 3600 = 36000.
    EXPECT_EQ(form->SecondsLeft, 36000);
    Click(kNewOrOk);
    Type("1");
    // The shift drops the "$", and what is left no longer converts. The hour field takes the key
    // without complaint; the error comes only on acceptance.
    EXPECT_EQ(form->Label2.Caption(), "A1");
    Click(kNewOrOk);
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_EQ(app.ErrorBoxes()[0]->Message(), "'A1' is not a valid integer value.");
    backend.PressKey(toolkit::Key::Enter);
    Pump();
    // Steps before the conversion stay done: collapsed and counting the old value.
    EXPECT_TRUE(form->Tmr1.Enabled());
    EXPECT_TRUE(SameRegion(*backend.Find(form->Id())->Shape, SystemRoundRect(250, 125)));
    EXPECT_FALSE(form->Label1.Visible());
    EXPECT_TRUE(form->Label2.Visible());
    // Taken here because the clicks before it have already let time pass; two more seconds must
    // then be exactly two ticks.
    const std::int32_t before = form->SecondsLeft;
    Advance(seconds(2));
    EXPECT_EQ(form->SecondsLeft, before - 2);
    EXPECT_EQ(StoredBytes(), "$A0000");
    Click(kMinuteField);
    EXPECT_EQ(form->Label3.FontColor(), clWhite) << "the fields stay clickable";
}

// Unlike the hour field, the minute field converts its kept character as soon as a key is pressed,
// so "$A" fails on the "A" and the caption stays as it was.
TEST_F(TimeEntryTest, AKeyOnAFieldWhoseSecondCharacterIsNoNumberReportsAndLeavesIt) {
    WriteStartTimeFile("00$A00");
    Start();
    Click(kNewOrOk);
    Click(kMinuteButton);
    Type("3");
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_EQ(app.ErrorBoxes()[0]->Message(), "'A' is not a valid integer value.");
    EXPECT_EQ(form->Label3.Caption(), "$A");
}

TEST_F(TimeEntryTest, AQuickSecondPressAfterNewLandsOnOkAndDoesNotAccept) {
    Start();
    // Pressed by hand because a full click lets 600 ms pass, too long for the second press to
    // count as a quick one.
    MoveInWindow(kNewOrOk.X, kNewOrOk.Y);
    Press();
    Release();
    ASSERT_TRUE(Editing());
    Advance(milliseconds(100));
    Press();
    Release();
    EXPECT_TRUE(Editing());
    // No file existed at the start, so an acceptance would show here as stored bytes.
    EXPECT_FALSE(StoredBytes().has_value());
}

TEST_F(TimeEntryTest, AQuickDoublePressOnADigitKeyTypesItTwice) {
    Start();
    Click(kNewOrOk);
    Click(kHourButton);
    const Point key = Key('7');
    MoveInWindow(key.X, key.Y);
    Press();
    Release();
    Advance(milliseconds(100));
    Press();
    Release();
    // A swallowed second press would leave "07". The hour field is used because minutes would turn
    // 77 into 57.
    EXPECT_EQ(form->Label2.Caption(), "77");
}

TEST_F(TimeEntryTest, AFailedStoreIsReportedAndTheNewCountdownStaysInForce) {
    // The directory makes the write fail, while the start still gets by without a stored time and
    // reports nothing: the single error box below comes from the acceptance.
    std::filesystem::create_directory(StartTimeFile());  // a directory where the file belongs
    Start();
    Click(kNewOrOk);
    Click(kSecondButton);
    Type("9");
    Click(kNewOrOk);
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_EQ(form->SecondsLeft, 9);
    EXPECT_TRUE(form->Tmr1.Enabled());
}

}  // namespace
