// The real program under window managers that place, frame and border a
// window each in their own way, driven as their users drive it: the first
// place, a drag of the body, hiding and a second launch. The rules behind it
// are replayed from recordings in tests/x11; this is the same under the real
// managers, as CI runs them.
#include <optional>
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"
#include "toolkit/config.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using testing_support::kBackground;
using testing_support::kBackgroundMode;
using testing_support::kNewOrOk;
using toolkit::Point;

struct Manager {
    const char* Name;
    std::vector<std::string> Command;  // empty: weston, nested
    // The content's corner first: the designed 219,124 as each manager
    // honours it; none where the manager races the program for it (weston
    // moves every new window to the corner of its frame, which under load it
    // may show at 0,0).
    std::optional<Point> FirstPlace;
};

void PrintTo(const Manager& m, std::ostream* os) { *os << m.Name; }

class UnderARealManager : public ::testing::TestWithParam<Manager> {
public:
    Journey journey = GetParam().Command.empty() ? Journey(Journey::NestedWeston{}) : Journey(GetParam().Command);

    Point Place() const { return journey.Origin(journey.MainWindow()); }
    bool SettlesAt(Point expected) const {
        return Journey::WaitUntil([&] { return Place() == expected; }, 3000ms);
    }

    // A drag of the background by `by` in ten steps, as a hand would make it.
    void Drag(unsigned button, Point by) {
        const Point start = Place();
        const Point from{start.X + kBackground.X, start.Y + kBackground.Y};
        journey.MoveOnScreen(from);
        std::this_thread::sleep_for(100ms);
        journey.Button(button, true);
        for (int step = 1; step <= 10; ++step) {
            journey.MoveOnScreen({from.X + by.X * step / 10, from.Y + by.Y * step / 10});
            std::this_thread::sleep_for(30ms);
        }
        journey.Button(button, false);
    }
    // The tip of the control at `inWindow` opens just below the pointer.
    bool TipOpensByThePointer(Point inWindow) {
        journey.MoveTo(kBackground);
        std::this_thread::sleep_for(300ms);
        journey.MoveTo(inWindow);
        std::this_thread::sleep_for(50ms);
        journey.MoveTo({inWindow.X + 1, inWindow.Y});
        const Point pointer{Place().X + inWindow.X + 1, Place().Y + inWindow.Y};
        std::optional<::Window> tip;
        if (!Journey::WaitUntil([&] { return (tip = journey.TooltipWindow()).has_value(); }, 2000ms)) return false;
        const Point at = journey.Origin(*tip);
        EXPECT_EQ(at, (Point{pointer.X, pointer.Y + toolkit::config::kTipOffsetY})) << "the tip";
        return at == Point{pointer.X, pointer.Y + toolkit::config::kTipOffsetY};
    }
};

TEST_P(UnderARealManager, DragsMoveTheWindowExactlyAndItComesBackInPlace) {
    journey.Launch();
    if (GetParam().FirstPlace) {
        ASSERT_TRUE(SettlesAt(*GetParam().FirstPlace)) << "first shown at " << Place().X << "," << Place().Y;
    }
    std::this_thread::sleep_for(300ms);

    const Point start = Place();
    Drag(1, {100, 50});
    const Point dragged{start.X + 100, start.Y + 50};
    EXPECT_TRUE(SettlesAt(dragged)) << "dragged to " << Place().X << "," << Place().Y;
    Drag(1, {-30, 40});
    const Point again{dragged.X - 30, dragged.Y + 40};
    EXPECT_TRUE(SettlesAt(again)) << "dragged again to " << Place().X << "," << Place().Y;
    EXPECT_TRUE(TipOpensByThePointer(kBackgroundMode));

    journey.MoveTo(kBackgroundMode);
    std::this_thread::sleep_for(100ms);
    journey.Click(kBackgroundMode);
    ASSERT_TRUE(Journey::WaitUntil([&] { return !journey.IsMapped(journey.MainWindow()); }, 3000ms));
    EXPECT_EQ(journey.LaunchAnother(5000ms), 0);
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.IsMapped(journey.MainWindow()); }, 3000ms));
    EXPECT_TRUE(SettlesAt(again)) << "shown again at " << Place().X << "," << Place().Y;
    EXPECT_TRUE(TipOpensByThePointer(kNewOrOk));
    // By the time the tip is open, the manager has long placed the window
    // (weston moves it only once its new surface is shown).
    EXPECT_EQ(Place(), again) << "where the window stays";
}

INSTANTIATE_TEST_SUITE_P(, UnderARealManager,
                         ::testing::Values(Manager{"awesome", {"awesome"}, Point{219, 124}},
                                           Manager{"i3", {"i3", "-c", VESPRA_I3_CONFIG}, Point{221, 142}},
                                           Manager{"bspwm", {"bspwm"}, Point{220, 125}},
                                           Manager{"weston", {}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
