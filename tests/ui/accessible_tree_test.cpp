// The main window's accessible tree as the toolkit serves it, and the events
// a screen reader follows, through a recording stand-in for the bridge.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;
using platform::AccessibleNode;
using platform::AccessibleRole;
using toolkit::Key;

// Checks the accessible tree of the main window and the events sent while it is used. The fixture
// gives the backend a factory for the recording bridge; when that runs, it keeps the content
// pointer, which the tests then query for nodes and presses. The bridge writes each event as a
// line of text into the fixture's vector, and the tests drain it between steps so that a
// comparison covers just the last action. A shared flag tells the toolkit whether anyone is
// served, and tests flip it while the window runs.
class RecordingBridge final : public platform::AccessibilityBridge {
public:
    RecordingBridge(platform::AccessibleContent& content, std::vector<std::string>& events, bool& serving)
        : content_(content), events_(events), serving_(serving) {}

    std::vector<platform::DescriptorSource*> Sources() override { return {}; }
    // Read through a reference, so a test can change the answer after the bridge has been built.
    bool Serving() const override { return serving_; }
    void NameChanged(platform::AccessibleId id) override { Add("name", id); }
    void FocusChanged(platform::AccessibleId id) override { Add("focus", id); }
    void SelectionChanged(platform::AccessibleId id) override { Add("selection", id); }
    void WindowOpened(platform::AccessibleId id) override { Add("window", id); }
    void ChildrenChanged(platform::AccessibleId id) override { Add("children", id); }
    void Reconsider() override { events_.push_back("reconsider"); }

private:
    // The name is looked up when the event arrives, so a line carries what the tree said at that
    // moment, such as "name 00:59:59". An id that no node carries leaves no line.
    void Add(const std::string& what, platform::AccessibleId id) {
        for (const AccessibleNode& node : content_.Nodes())
            if (node.Id == id) events_.push_back(what + " " + node.Name);
    }

    platform::AccessibleContent& content_;
    // The vector stays the fixture's: TakeEvents() empties it in place and later events land in
    // the same one.
    std::vector<std::string>& events_;
    bool& serving_;
};

class AccessibleTreeTest : public ::testing::Test, public MainWindowDriver {
protected:
    AccessibleTreeTest() {
        // Has to be set before the window asks for a bridge. Until the factory runs, content_ is
        // null and Nodes() must not be called.
        backend.Accessibility = [this](platform::AccessibleContent& content) {
            content_ = &content;
            return std::make_unique<RecordingBridge>(content, events_, serving_);
        };
    }

    std::vector<AccessibleNode> Nodes() const { return content_->Nodes(); }
    // The role is part of the key because names repeat: "Час" is both a button and a text field,
    // and "Vespra" both the frame and an error box. The first match wins; nullopt means there is
    // none.
    std::optional<AccessibleNode> Named(const std::string& name,
                                        AccessibleRole role = AccessibleRole::PushButton) const {
        for (const AccessibleNode& node : Nodes())
            if (node.Name == name && node.Role == role) return node;
        return std::nullopt;
    }
    // The names of the showing nodes of `role` in the main window, or the windows of `role`.
    std::vector<std::string> Showing(AccessibleRole role) const {
        const platform::AccessibleId frame = Named("Vespra", AccessibleRole::Frame)->Id;
        std::vector<std::string> names;
        // A node counts if it sits directly in the frame or has parent 0, as a top-level window
        // does. Controls inside another window have that window as their parent and are left out.
        for (const AccessibleNode& node : Nodes())
            if (node.Role == role && (node.States & platform::asShowing) && (node.Parent == frame || node.Parent == 0))
                names.push_back(node.Name);
        return names;
    }
    // Drains the whole record, not just the names: events of other kinds are dropped here and
    // cannot be checked afterwards.
    std::vector<std::string> TakeNames() {
        std::vector<std::string> names;
        for (const std::string& event : TakeEvents())
            if (event.rfind("name ", 0) == 0) names.push_back(event);
        return names;
    }
    // The exchange leaves an empty vector behind, so a call returns just what came since the one
    // before.
    std::vector<std::string> TakeEvents() { return std::exchange(events_, {}); }

    platform::AccessibleContent* content_ = nullptr;
    std::vector<std::string> events_;
    bool serving_ = true;
};

TEST_F(AccessibleTreeTest, EachPictureButtonIsOneButtonLitOrNot) {
    Start();
    const std::vector<std::string> counting{"Закрыть", "Фоновый режим", "Ввести новое время"};
    EXPECT_EQ(Showing(AccessibleRole::PushButton), counting);
    MoveInWindow(kNewOrOk.X, kNewOrOk.Y);  // lights NEW
    // Lighting swaps one picture for another in the same place. The list must stay at three names,
    // with neither a second NEW nor a gap.
    EXPECT_EQ(Showing(AccessibleRole::PushButton), counting);
    EXPECT_EQ(Showing(AccessibleRole::Frame), std::vector<std::string>{"Vespra"});
    EXPECT_EQ(Showing(AccessibleRole::Label), std::vector<std::string>{"01:00:00"});
    // Its seconds change unannounced: a reader must not keep the name.
    EXPECT_TRUE(Named("01:00:00", AccessibleRole::Label)->States & platform::asTransient);
    EXPECT_FALSE(Named("Закрыть")->States & platform::asTransient);

    // The click opens edit mode, which brings the field buttons and the digit keys into view and
    // turns NEW into OK.
    ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
    // The comparison includes the order, which is that of the tree: the digits run 1 to 5, then 0,
    // then 9 down to 6.
    EXPECT_EQ(Showing(AccessibleRole::PushButton),
              (std::vector<std::string>{"Час", "Мин", "Сек", "Закрыть", "Фоновый режим", "1", "2", "3", "4", "5", "0",
                                        "9", "8", "7", "6", "Принять новое время"}));
    // The colons tell a reader nothing; the fields say which is selected.
    EXPECT_EQ(Showing(AccessibleRole::Label), std::vector<std::string>{});
    EXPECT_EQ(Showing(AccessibleRole::Text), (std::vector<std::string>{"Час", "Мин", "Сек"}));
    // Edit mode starts with the hours selected, and just one field may carry the state.
    EXPECT_TRUE(Named("Час", AccessibleRole::Text)->States & platform::asSelected);
    EXPECT_FALSE(Named("Мин", AccessibleRole::Text)->States & platform::asSelected);
}

TEST_F(AccessibleTreeTest, BackgroundModeReadsAsUnavailableWhilePaused) {
    Start();
    EXPECT_TRUE(Named("Фоновый режим")->States & platform::asSensitive);
    // Entering edit mode pauses the countdown, and background mode is refused for that long;
    // closing stays possible.
    ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
    EXPECT_FALSE(Named("Фоновый режим")->States & platform::asSensitive);
    EXPECT_TRUE(Named("Закрыть")->States & platform::asSensitive);
    ClickInWindow(kNewOrOk.X, kNewOrOk.Y);  // OK: counting again
    EXPECT_TRUE(Named("Фоновый режим")->States & platform::asSensitive);
}

TEST_F(AccessibleTreeTest, APressDoesWhatTheClickDoesAndOnlyOnScreen) {
    Start();
    // The digit key has a node even while the window is collapsed, so the lookup succeeds and it
    // is the press that must be refused.
    EXPECT_FALSE(content_->Press(Named("7")->Id));  // outside the collapsed window
    EXPECT_TRUE(content_->Press(Named("Ввести новое время")->Id));
    // Pressing the field itself selects it, so the 7 that follows goes to the seconds and turns
    // "00" into "07".
    EXPECT_TRUE(content_->Press(Named("Сек", AccessibleRole::Text)->Id));
    EXPECT_TRUE(content_->Press(Named("7")->Id));
    EXPECT_EQ(form->Label4.Caption(), "07");
    EXPECT_TRUE(content_->Press(Named("Принять новое время")->Id));
    EXPECT_EQ(Clock(), "00:00:07");
    EXPECT_EQ(StoredBytes(), "000007");
}

TEST_F(AccessibleTreeTest, SelectionAndFocusFollowTheFieldsInEditMode) {
    Start();
    // Drops what start-up announced, so that the next comparison holds the key's events alone.
    TakeEvents();
    backend.PressKey(Key::N, toolkit::ssCtrl);
    Pump();
    // The order matters: the new children are announced before the selection and focus that point
    // at one of them.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"children Vespra", "selection Час", "focus Час"}));
    backend.PressKey(Key::Tab);
    Pump();
    // Moving between fields adds and removes no nodes, so no "children" event comes with it.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"selection Мин", "focus Мин"}));
    backend.PressKey(Key::Digit5);
    Pump();
    // A digit changes the text of the selected field but neither its name nor the selection, so
    // nothing is recorded.
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
}

TEST_F(AccessibleTreeTest, ANewBoxIsAnnouncedAsAWindow) {
    // The hours are stored as "$A". Typing 1 drops the first character and appends the digit,
    // giving "A1", which Enter then fails to convert.
    WriteStartTimeFile("$A0000");
    Start();
    backend.PressKey(Key::N, toolkit::ssCtrl);
    backend.PressKey(Key::Digit1);
    Pump();
    TakeEvents();
    backend.PressKey(Key::Enter);
    Pump();
    const std::vector<std::string> events = TakeEvents();
    // Other events may come with the box, so the list is searched and not compared whole.
    EXPECT_NE(std::find(events.begin(), events.end(), "window Vespra"), events.end());
    // The box has the same name as the main window; the role tells them apart.
    const auto boxes = Showing(AccessibleRole::Alert);
    ASSERT_EQ(boxes, std::vector<std::string>{"Vespra"});
    for (const AccessibleNode& node : Nodes())
        if (node.Role == AccessibleRole::Alert) {
            // The message is the node's text, while its name is just the title.
            EXPECT_EQ(node.Text, "'A1' is not a valid integer value.");
        }
}

TEST_F(AccessibleTreeTest, TheClockIsAnnouncedByTheMinuteWhileAttended) {
    Start();
    MoveInWindow(125, 80);  // on the clock
    TakeEvents();
    // 3600 - 61 = 3539 seconds, or 00:58:59. The minute changes on the first tick and again on the
    // 61st; the 59 ticks between them must stay silent.
    Advance(std::chrono::seconds(61));  // 01:00:00 to 00:58:59
    EXPECT_EQ(TakeNames(), (std::vector<std::string>{"name 00:59:59", "name 00:58:59"}));

    // Pointer and keyboard elsewhere: nothing, though it is read on request.
    toolkit::Form other(app, "other", {600, 600, 700, 700}, toolkit::clBtnFace);
    other.Show();
    // Both the activation and the pointer have to leave the main window, since either one there
    // would count as attention.
    backend.Activate(other.Id());
    MoveTo(650, 650);
    TakeEvents();
    // Another minute boundary is crossed, down to 00:57:59, so the silence is not for want of
    // something to announce.
    Advance(std::chrono::seconds(60));
    EXPECT_EQ(TakeNames(), std::vector<std::string>{});
    EXPECT_TRUE(Named("00:57:59", AccessibleRole::Label));
}

TEST_F(AccessibleTreeTest, WhileNothingIsServedTakingTheFocusAsksAgain) {
    serving_ = false;
    Start();
    toolkit::Form other(app, "other", {600, 600, 700, 700}, toolkit::clBtnFace);
    other.Show();
    // Moves the focus away first, so that activating the main window below is a real change of
    // focus.
    backend.Activate(other.Id());
    Pump();
    TakeEvents();
    backend.Activate(form->Id());
    Pump();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"reconsider"});
    // Once a reader is served, the same round trip must not put the question again.
    serving_ = true;
    backend.Activate(other.Id());
    backend.Activate(form->Id());
    Pump();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
}

TEST_F(AccessibleTreeTest, NothingIsFollowedWhileNothingIsServed) {
    serving_ = false;
    Start();
    TakeEvents();  // the question put as the window took the focus
    backend.PressKey(Key::N, toolkit::ssCtrl);
    // Leaves the minutes selected, which is the state a later reader has to start from.
    backend.PressKey(Key::Tab);
    Pump();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    // A reader that comes starts from what is there, with no burst of the past.
    serving_ = true;
    Pump();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    // The step goes from minutes to seconds, which shows that the moves made unserved were taken
    // in, though not announced.
    backend.PressKey(Key::Tab);
    Pump();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"selection Сек", "focus Сек"}));
}

}  // namespace
