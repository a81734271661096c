// The window-manager rules replayed from what real managers did
// (tests/x11/managers, recorded with tools/wm_record/record.sh): each
// recording's inputs go through the rules again, which must take the
// decisions they took while recording, and the window must be where the
// program believes it is, follow a drag exactly, and come back in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
            words >> p.X >> p.Y;
            rules.Created(window, p);
            believed = p;
        } else if (verb == "forget") {
            rules.Forget(window);
        } else if (verb == "showing") {
            Point fitted;
            int offers = 0;
            words >> fitted.X >> fitted.Y >> offers;
            const auto show = rules.Showing(window, fitted, offers != 0);
            if (show.Request) r.Decided.push_back(Text(show.Moved ? "first" : "again", *show.Request));
            if (show.Moved) believed = rules.Place(window);
        } else if (verb == "move") {
            Point to;
            unsigned held = 0;
            int captured = 0;
            words >> to.X >> to.Y >> held >> captured;
            believed = to;
            const auto d = rules.Move(window, to, held, captured != 0);
            if (d.What == toolkit::x11::MoveDecision::Action::Request) r.Decided.push_back(Text("request", d.Request));
            if (d.What == toolkit::x11::MoveDecision::Action::HandOver)
                r.Decided.push_back("handover " + std::to_string(d.Button) + ' ' + Text("", d.PressRoot).substr(1));
        } else if (verb == "pointer" || verb == "pressed") {
            const auto s = ReadSample(words);
            const auto reading = verb == "pointer" ? rules.Pointer(window, s) : rules.Pressed(window, s);
            if (reading.EndedHandOver) r.Decided.push_back("released " + std::to_string(*reading.EndedHandOver));
        } else if (verb == "released") {
            unsigned button = 0;
            words >> button;
            rules.Released(window, button, ReadSample(words));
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
            if (d.Moved) {
                r.Decided.push_back(Text("moved", *d.Moved));
                believed = *d.Moved;
            }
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
    Point FirstPlace;  // where the manager shows the window first
};

void PrintTo(const Recording& c, std::ostream* os) { *os << c.Name; }

class Recorded : public ::testing::TestWithParam<Recording> {
protected:
    Replayed replayed_ = Replay(std::filesystem::path(VESPRA_MANAGER_TRACES) / (std::string(GetParam().Name) + ".trace"));
};

TEST_P(Recorded, TheRulesStillDecideAsTheyDidWhileRecording) {
    EXPECT_EQ(replayed_.Decided, replayed_.Recorded) << "record this manager again";
}

// The drag moves the window by exactly the pointer's +100,+50; hidden and
// shown again it comes back where it was; at every step the program knows
// where the window is, so a tip opens by the pointer.
TEST_P(Recorded, TheWindowFollowsTheDragAndComesBackInPlace) {
    ASSERT_EQ(replayed_.Screen.size(), 3u) << "placed, dragged, shown again";
    EXPECT_EQ(replayed_.Screen[0], GetParam().FirstPlace);
    EXPECT_EQ(replayed_.Screen[1], (Point{replayed_.Screen[0].X + 100, replayed_.Screen[0].Y + 50})) << "after the drag";
    EXPECT_EQ(replayed_.Screen[2], replayed_.Screen[1]) << "shown again";
    EXPECT_EQ(replayed_.Believed, replayed_.Screen) << "where the program believes its window is";
}

INSTANTIATE_TEST_SUITE_P(, Recorded,
                         ::testing::Values(Recording{"none", {219, 124}}, Recording{"openbox", {219, 124}},
                                           Recording{"awesome", {219, 124}}, Recording{"i3", {221, 142}},
                                           Recording{"bspwm", {220, 125}}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
