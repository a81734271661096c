// Where the real program's window opens and how large the X window is, as
// xwininfo and the monitors' layout tell it.
// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <string>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

#include <X11/extensions/Xrandr.h>

namespace {

using e2e::Journey;
using toolkit::Point;
using toolkit::Rect;

struct WindowInfo {
    int Width = 0;
    int Height = 0;
    int Depth = 0;
};

// What `xwininfo -id` says of the window.
WindowInfo Xwininfo(::Window window) {
    const std::string command = "xwininfo -id " + std::to_string(window);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    const auto field = [&](const char* name) {
        std::smatch match;
        return std::regex_search(text, match, std::regex(std::string(name) + ": *([0-9]+)")) ? std::stoi(match[1]) : -1;
    };
    return {field("Width"), field("Height"), field("Depth")};
}

Rect OnScreen(const Journey& journey) {
    const Point origin = journey.Origin(journey.MainWindow());
    const WindowInfo info = Xwininfo(journey.MainWindow());
    return Rect::FromSize(origin.X, origin.Y, info.Width, info.Height);
}

TEST(ScreenPlacement, TheXWindowIsTheShapesBoxWithAnAlphaChannel) {
    Journey journey(false);
    journey.Launch();
    WindowInfo info = Xwininfo(journey.MainWindow());
    EXPECT_EQ(info.Width, 250);
    EXPECT_EQ(info.Height, 125);
    EXPECT_EQ(info.Depth, 32);

    journey.MoveTo(testing_support::kNewOrOk);
    journey.Click(testing_support::kNewOrOk);
    EXPECT_TRUE(Journey::WaitUntil([&] { return Xwininfo(journey.MainWindow()).Height == 250; },
                                   std::chrono::seconds(5)));
    info = Xwininfo(journey.MainWindow());
    EXPECT_EQ(info.Width, 250);
    EXPECT_EQ(info.Depth, 32);
}

TEST(ScreenPlacement, OnAScreenSmallerThanThePlaceTheWindowLiesWhollyOnIt) {
    Journey journey(false, {400, 300});
    journey.Launch();
    const Rect shown = OnScreen(journey);
    EXPECT_EQ(shown.Intersect({0, 0, 400, 300}), shown) << shown.Left << "," << shown.Top;
    EXPECT_EQ((Point{shown.Right, shown.Top}), (Point{400, 124})) << "moved only as far as it must";
}

// RandR monitors made by a client live as long as its connection: the
// journey's own keeps them for the whole run.
void SetMonitor(Display* d, const char* name, Rect area, bool withTheOutput) {
    XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
    XRRMonitorInfo* monitor = XRRAllocateMonitor(d, withTheOutput ? 1 : 0);
    monitor->name = XInternAtom(d, name, False);
    monitor->x = area.Left;
    monitor->y = area.Top;
    monitor->width = area.Width();
    monitor->height = area.Height();
    monitor->mwidth = area.Width() / 4;
    monitor->mheight = area.Height() / 4;
    monitor->primary = withTheOutput;
    // The screen's one output joins the primary monitor, so no monitor of its own covers the screen.
    if (withTheOutput) monitor->outputs[0] = resources->outputs[0];
    XRRSetMonitor(d, DefaultRootWindow(d), monitor);
    XRRFreeMonitors(monitor);
    XRRFreeScreenResources(resources);
    XSync(d, False);
}

TEST(ScreenPlacement, WhenThePlaceLiesOnNoMonitorTheWindowOpensOnThePrimaryOne) {
    Journey journey(false, {1600, 1200});
    Display* d = journey.Probe().Connection();
    const Rect primary = Rect::FromSize(0, 200, 800, 600);
    SetMonitor(d, "primary", primary, true);
    SetMonitor(d, "right", Rect::FromSize(800, 0, 800, 600), false);
    journey.Launch();
    const Rect shown = OnScreen(journey);
    EXPECT_EQ(shown.Intersect(primary), shown) << shown.Left << "," << shown.Top;
    EXPECT_EQ((Point{shown.Left, shown.Top}), (Point{219, 200}));
}

// Without RandR, Xinerama's screens: Xvfb lays them side by side, the root
// covering both, so only the first screen's edge moves the window.
TEST(ScreenPlacement, WithoutRandrXineramasScreensPlaceTheWindow) {
    Journey journey(std::vector<std::string>{}, {400, 600},
                    {"-screen", "1", "1000x200x24", "+xinerama", "-extension", "RANDR"});
    journey.Launch();
    const Rect shown = OnScreen(journey);
    EXPECT_EQ((Point{shown.Left, shown.Top}), (Point{150, 124})) << "on the first screen, as far left as it must";
}

}  // namespace
