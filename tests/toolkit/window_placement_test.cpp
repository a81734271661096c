/*
 * Checks where a window opens for a given set of monitors. Each table entry pairs monitor
 * rectangles, with a flag for the primary one, with the expected top left corner, and a single
 * parameterized test passes the same designed rectangle through PlaceOnMonitors for every entry.
 * The monitors are plain data, so no display is needed.
 */
#include "toolkit/backends/window_placement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of Point;
// failures then show the coordinates.
void PrintTo(const Point& p, std::ostream* out) { *out << p.X << "," << p.Y; }
}  // namespace platform

namespace {

using platform::Point;
using platform::Rect;
using toolkit::Monitor;

// The collapsed window at its designed place, 250 x 125 at 219, 124.
constexpr Rect kDesigned = Rect{219, 124, 219 + 250, 124 + 125};

struct Layout {
    std::string What;
    std::vector<Monitor> Monitors;
    Point Expected;
};

class WindowPlacement : public testing::TestWithParam<Layout> {};

TEST_P(WindowPlacement, OpensWhollyOnAMonitor) {
    EXPECT_EQ(toolkit::PlaceOnMonitors(kDesigned, GetParam().Monitors), GetParam().Expected);
}

// The window spans 219 to 469 across and 124 to 249 down. A 400 wide screen moves it to 400 - 250
// = 150. With the gap, 81 columns lie on the first monitor and 159 on the second, so it moves to
// the second's left edge at 310.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WindowPlacement,
    testing::Values(
        Layout{"one large screen keeps the designed place", {{{0, 0, 1024, 768}, true}}, {219, 124}},
        Layout{"a window that just fits keeps its place", {{{219, 124, 469, 249}, true}}, {219, 124}},
        Layout{"a small screen pulls it left", {{{0, 0, 400, 300}, true}}, {150, 124}},
        Layout{"a tiny screen pulls it up and left", {{{0, 0, 320, 200}, true}}, {70, 75}},
        Layout{"a screen smaller than the window puts it at its corner", {{{0, 0, 200, 100}, true}}, {0, 0}},
        Layout{"straddling two monitors side by side keeps its place",
               {{{0, 0, 300, 768}, true}, {{300, 0, 1024, 768}, false}},
               {219, 124}},
        Layout{"straddling two monitors with a gap goes to the one holding most",
               {{{0, 0, 300, 768}, true}, {{310, 0, 1024, 768}, false}},
               {310, 124}},
        Layout{"on none of the monitors goes to the primary",
               {{{800, 0, 1600, 600}, false}, {{0, 200, 800, 800}, true}},
               {219, 200}},
        Layout{"on none and no primary goes to the first",
               {{{800, 0, 1600, 600}, false}, {{0, 300, 800, 900}, false}},
               {800, 124}},
        Layout{"mostly on the second monitor moves onto it",
               {{{0, 0, 240, 768}, true}, {{240, 130, 1024, 768}, false}},
               {240, 130}},
        Layout{"mirrored monitors covering it keep its place",
               {{{0, 0, 1024, 768}, true}, {{0, 0, 1024, 768}, false}},
               {219, 124}},
        Layout{"no monitors known keeps the designed place", {}, {219, 124}}),
    [](const testing::TestParamInfo<Layout>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // differ from each other. The cast is needed because isalnum is undefined for negative
        // values.
        for (const char c : info.param.What) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
