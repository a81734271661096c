// The window-manager rules replayed from what real managers did
// (tests/x11/managers, recorded with tools/wm_record/record.sh): each
// recording's inputs go through the rules again, which must take the
// decisions they took while recording, and the window must be where the
// program believes it is, follow a drag exactly, and come back in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/backends/x11/window_manager.h"

namespace {

using platform::Point;
using toolkit::x11::WindowManager;

struct Replayed {
    std::vector<std::string> Decided;   // the decisions the rules take now
    std::vector<std::string> Recorded;  // those they took while recording
    std::vector<Point> Screen;          // where the window was, at each step
    std::vector<Point> Believed;        // where the program then believed it was
};

toolkit::x11::PointerSample ReadSample(std::istream& in) {
    toolkit::x11::PointerSample s;
    int captured = 0;
    in >> s.Root.X >> s.Root.Y >> s.InWindow.X >> s.InWindow.Y >> s.Held >> captured;
    s.Captured = captured != 0;
    return s;
}

std::string Text(const char* what, Point p) {
    return std::string(what) + ' ' + std::to_string(p.X) + ' ' + std::to_string(p.Y);
}

// Plays the program's part as the recorder did: its moves are the recorded
// ones, and what the rules report moved it to is where it believes it is.
Replayed Replay(const std::filesystem::path& file) {
    std::ifstream in(file);
    Replayed r;
    WindowManager rules;
    Point believed;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb;
        int window = 0;
        words >> verb;
        if (verb.empty() || verb[0] == '#') continue;
        if (verb == "=") {
            r.Recorded.push_back(line.substr(2));
            continue;
        }
        words >> window;
        if (verb == "created") {
            Point p;
            int main = 0;
            words >> p.X >> p.Y >> main;
            rules.Created(window, p, main != 0);
            believed = p;
        } else if (verb == "forget") {
            rules.Forget(window);
        } else if (verb == "hiding") {
            rules.Hiding(window);
        } else if (verb == "showing") {
            Point fitted;
            int offers = 0;
            words >> fitted.X >> fitted.Y >> offers;
            const auto show = rules.Showing(window, fitted, offers != 0);
            if (show.Request) r.Decided.push_back(Text(show.Moved ? "first" : "again", *show.Request));
            if (show.Announce) r.Decided.push_back(Text("announce", *show.Announce));
            if (show.Moved) believed = rules.Place(window);
        } else if (verb == "move") {
            Point to;
            unsigned held = 0;
            int captured = 0;
            words >> to.X >> to.Y >> held >> captured;
            believed = to;
            const auto d = rules.Move(window, to, held, captured != 0);
            if (d.What == toolkit::x11::MoveDecision::Action::Request) r.Decided.push_back(Text("request", *d.Request));
            if (d.What == toolkit::x11::MoveDecision::Action::HandOver)
                r.Decided.push_back("handover " + std::to_string(d.Button) + ' ' + Text("", d.PressRoot).substr(1) +
                                    (d.Request ? Text("", *d.Request) : ""));
        } else if (verb == "maydrag") {
            unsigned held = 0;
            words >> held;
            const auto d = rules.DragMayStart(window, held);
            if (d.What == toolkit::x11::MoveDecision::Action::HandOver)
                r.Decided.push_back("handover " + std::to_string(d.Button) + ' ' + Text("", d.PressRoot).substr(1));
        } else if (verb == "pointer" || verb == "pressed" || verb == "released") {
            unsigned button = 0;
            if (verb == "released") words >> button;
            const auto s = ReadSample(words);
            const auto reading = verb == "pointer"   ? rules.Pointer(window, s)
                                 : verb == "pressed" ? rules.Pressed(window, s)
                                                     : rules.Released(window, button, s);
            if (reading.EndedHandOver) r.Decided.push_back("released " + std::to_string(*reading.EndedHandOver));
            if (reading.Request) r.Decided.push_back(Text("back", *reading.Request));
            if (reading.Moved) {
                r.Decided.push_back(Text("seen", *reading.Moved));
                believed = *reading.Moved;
            }
        } else if (verb == "reparented") {
            int framed = 0;
            words >> framed;
            rules.Reparented(window, framed != 0);
        } else if (verb == "exposed") {
            rules.Exposed(window);
        } else if (verb == "configured") {
            toolkit::x11::Configure c;
            int synthetic = 0;
            words >> c.Position.X >> c.Position.Y >> c.BorderWidth >> synthetic;
            c.Synthetic = synthetic != 0;
            const auto d = rules.Configured(window, c);
            if (d.Request) r.Decided.push_back(Text("back", *d.Request));
            if (d.Moved) r.Decided.push_back(Text("moved", *d.Moved));
        } else if (verb == "located") {
            Point p;
            words >> p.X >> p.Y;
            believed = rules.Located(window, p);
        } else if (verb == "screen") {
            Point p;
            words >> p.X >> p.Y;
            r.Screen.push_back(p);
            r.Believed.push_back(believed);
        } else {
            ADD_FAILURE() << file << ": unknown line \"" << line << "\"";
        }
    }
    return r;
}

struct Recording {
    const char* Name;
    Point FirstPlace;            // where the manager shows the window first
    bool KnownAtOnce = true;     // the program knows its first place before the pointer is over it
};

void PrintTo(const Recording& c, std::ostream* os) { *os << c.Name; }

class Recorded : public ::testing::TestWithParam<Recording> {
protected:
    Replayed replayed_ = Replay(std::filesystem::path(VESPRA_MANAGER_TRACES) / (std::string(GetParam().Name) + ".trace"));
};

TEST_P(Recorded, TheRulesStillDecideAsTheyDidWhileRecording) {
    EXPECT_EQ(replayed_.Decided, replayed_.Recorded) << "record this manager again";
}

// The steps each recording holds: shown, dragged by +100,+50, hidden and
// shown again, and the pointer back over the window.
TEST_P(Recorded, TheWindowFollowsTheDragExactlyAndComesBackInPlace) {
    const Recording& c = GetParam();
    const std::vector<Point>& at = replayed_.Screen;
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[0], c.FirstPlace);
    EXPECT_EQ(at[1], (Point{at[0].X + 100, at[0].Y + 50})) << "after the drag";
    EXPECT_EQ(at[2], at[1]) << "shown again";
    EXPECT_EQ(at[3], at[1]) << "with the pointer back over it";
}

// So a tip opens by the pointer and a later drag starts where the window is.
TEST_P(Recorded, TheProgramKnowsWhereItsWindowIs) {
    const std::vector<Point>& at = replayed_.Screen;
    const std::vector<Point>& believed = replayed_.Believed;
    ASSERT_EQ(at.size(), 4u);
    if (GetParam().KnownAtOnce) {
        EXPECT_EQ(believed[0], at[0]) << "first shown";
    }
    EXPECT_EQ(believed[1], at[1]) << "after the drag";
    EXPECT_EQ(believed[2], at[2]) << "shown again";
    EXPECT_EQ(believed[3], at[3]) << "with the pointer back over it";
}

// i3 and fvwm offset the window by a title they do not draw, bspwm by the
// border it adds, herbstluftwm gives floating windows a place of its own;
// weston moves no window for a program, shows one again where the program
// reports it to be, and reports places in its frame until the pointer shows
// where the window is.
INSTANTIATE_TEST_SUITE_P(
    , Recorded,
    ::testing::Values(Recording{"none", {219, 124}}, Recording{"openbox", {219, 124}}, Recording{"awesome", {219, 124}},
                      Recording{"twm", {219, 124}}, Recording{"i3", {221, 142}}, Recording{"fvwm", {219, 133}},
                      Recording{"bspwm", {220, 125}}, Recording{"herbstluftwm", {9, 27}},
                      Recording{"weston", {219, 124}, false},
                      Recording{"weston-busy", {32, 32}, true}),
    [](const auto& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A second start asks a window already on screen to show: it stays where
// the user has it, and a later move by the manager is followed, not undone.
TEST(WindowManagerRules, ShowingAWindowAlreadyShownAsksForNoPlace) {
    WindowManager rules;
    rules.Created(1, {219, 124}, true);
    rules.Showing(1, {219, 124}, false);
    rules.Reparented(1, true);
    rules.Exposed(1);
    EXPECT_FALSE(rules.Showing(1, {219, 124}, false).Request);
    const auto moved = rules.Configured(1, {{400, 300}, 0, true});
    EXPECT_EQ(moved.Moved, (Point{400, 300}));
    EXPECT_FALSE(moved.Request);
}

// Only a manager that kept the withdrawn window in its frame is told where the
// window is before it maps it again; the others take it back to the root
// and read the place the program asks for.
TEST(WindowManagerRules, AWindowShownAgainInTheFrameItWasHiddenInReportsItsPlace) {
    struct Case {
        const char* Name;
        bool FramedWhileHidden;
        std::optional<Point> Announce;
    };
    for (const Case& c : {Case{"frame kept", true, Point{319, 174}}, Case{"taken back to the root", false, std::nullopt}}) {
        WindowManager rules;
        rules.Created(1, {219, 124}, true);
        rules.Showing(1, {219, 124}, true);
        rules.Reparented(1, true);
        rules.Exposed(1);
        rules.Configured(1, {{319, 174}, 0, true});
        rules.Hiding(1);
        if (!c.FramedWhileHidden) rules.Reparented(1, false);
        const auto shown = rules.Showing(1, {319, 174}, true);
        EXPECT_EQ(shown.Request, (Point{319, 174})) << c.Name;
        EXPECT_EQ(shown.Announce, c.Announce) << c.Name;
    }
}

// A manager that moves windows itself but draws no frame (sway) starts the
// move it is handed from where the pointer is when the request comes, and
// honours no move of the program's: it is handed the drag at the press, with
// the button held. One with a frame takes it at the first motion, after the
// program's step, and one that honours moves is never handed a drag.
TEST(WindowManagerRules, APressThatMayDragIsHandedOverOnlyWhereAManagerWithoutFramesMovesWindows) {
    struct Case {
        const char* Name;
        bool Framed;
        Point PlacedAt;  // where the manager put the window when first shown
        unsigned Held;
        std::optional<unsigned> HandedOver;
    };
    const Case cases[] = {
        {"without frames, left button", false, {387, 321}, 1, 1u},
        {"without frames, right button", false, {387, 321}, 4, 3u},
        {"framed", true, {387, 321}, 1, std::nullopt},
        {"honouring the asked place", false, {219, 124}, 1, std::nullopt},
        {"no button held", false, {387, 321}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        WindowManager rules;
        rules.Created(1, {219, 124}, true);
        rules.Showing(1, {219, 124}, true);
        if (c.Framed) rules.Reparented(1, true);
        rules.Configured(1, {c.PlacedAt, 0, c.Framed});
        rules.Exposed(1);
        const Point press{c.PlacedAt.X + 125, c.PlacedAt.Y + 114};
        rules.Pressed(1, {press, {125, 114}, 0, false});
        const auto d = rules.DragMayStart(1, c.Held);
        if (!c.HandedOver) {
            EXPECT_EQ(d.What, toolkit::x11::MoveDecision::Action::Nothing) << c.Name;
            continue;
        }
        ASSERT_EQ(d.What, toolkit::x11::MoveDecision::Action::HandOver) << c.Name;
        EXPECT_EQ(d.Button, *c.HandedOver) << c.Name;
        EXPECT_EQ(d.PressRoot, press) << c.Name;
        EXPECT_FALSE(d.Request) << c.Name;
        // The manager drives the drag now: the program's moves ask for nothing.
        EXPECT_EQ(rules.Move(1, {press.X - 100, press.Y}, c.Held, true).What,
                  toolkit::x11::MoveDecision::Action::Nothing)
            << c.Name;
    }
}

}  // namespace
