// The whole program in a real X server, with and without a window manager,
// driven as a person would drive it: the pointer, the screen and the file.
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"
#include "toolkit/config.h"

#include "platform/window_shape.h"
#include "tests/e2e/journey.h"
#include "ui/clock_text.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using namespace testing_support;
using toolkit::Bitmap;
using toolkit::Point;
using toolkit::Rect;

// Left, top, right and bottom edges in window coordinates, the right and bottom ones exclusive:
// the clock box is 161 pixels wide and 51 high.
constexpr Rect kClockBox{45, 55, 206, 106};
constexpr Rect kCollapsed{0, 0, 250, 125};

// The rectangle must lie within the bitmap, as nothing is clipped here. Pixel (0, 0) of the result
// is (r.Left, r.Top) of the source.
Bitmap Crop(const Bitmap& b, Rect r) {
    Bitmap out(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) out.Set(x, y, b.At(r.Left + x, r.Top + y));
    return out;
}

// What the toolkit paints for the same state, rendered headless in this process.
Bitmap Reference(const std::function<void(MainWindowDriver&)>& setUp, Rect area) {
    // The order counts: the state is set on the started form, and the pump comes before the
    // capture so that the picture shows what the change led to.
    MainWindowDriver driver;
    driver.Start();
    setUp(driver);
    driver.Pump();
    return Crop(driver.backend.Capture(driver.form->Id()), area);
}

// The caption is set directly, so no second has to pass to get the picture of a given time. The
// text comes from the program's own formatter, which means these tests compare its painting on the
// screen and not the format itself.
Bitmap ClockShowing(std::int32_t seconds) {
    return Reference([seconds](auto& d) { d.form->Label1.SetCaption(ui::FormatClock(seconds)); }, kClockBox);
}

// Compared as a list, so the window's shape must match in the order and the division of its
// rectangles and not just in the area they cover.
std::vector<Rect> CollapsedShapeRects() {
    std::unique_ptr<platform::Region> region(platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20));
    return region->ToRects();
}

// The parameter says whether a window manager runs. GoogleTest builds a new fixture for each test,
// so each one has its own X server, configuration directory and mock logind, and leaves no state
// to the next.
class Journeys : public ::testing::TestWithParam<bool> {
public:
    Journey journey{GetParam()};

    Bitmap Shot(Rect area) const { return journey.Screenshot(journey.MainWindow(), area); }
    bool ClockShows(std::int32_t seconds) const { return Shot(kClockBox) == ClockShowing(seconds); }
    // The expected picture is rendered once, before the polling. Rendering it in each round, as
    // ClockShows would, could take so long that a time shown for a single second is missed.
    bool WaitForClock(std::int32_t seconds, std::chrono::milliseconds limit) const {
        const Bitmap expected = ClockShowing(seconds);
        return Journey::WaitUntil([&] { return Shot(kClockBox) == expected; }, limit);
    }
    void ClickAll(std::initializer_list<Point> places) const {
        for (Point p : places) journey.Click(p);
    }
};

TEST_P(Journeys, StartsAtItsPlaceInItsShapeShowingOneHourThenCountsDown) {
    journey.Launch();
    EXPECT_EQ(journey.Origin(journey.MainWindow()), (Point{219, 124}));
    EXPECT_EQ(journey.BoundingShape(), CollapsedShapeRects());
    // Both times must be seen in this order. Each limit is half a second longer than a tick, so a
    // countdown that skips or delays its first second fails.
    ASSERT_TRUE(WaitForClock(3600, 1500ms)) << "01:00:00 first";
    ASSERT_TRUE(WaitForClock(3599, 1500ms)) << "then 00:59:59";
    if (GetParam()) {
        EXPECT_TRUE(journey.InClientList(journey.MainWindow())) << "a task-bar entry";
        EXPECT_EQ(journey.FrameExtents(journey.MainWindow()), (std::vector<long>{0, 0, 0, 0})) << "undecorated";
    }
    // Inside its shape the window shows exactly what the toolkit painted.
    const Bitmap screen = Shot(kCollapsed);
    // Rendered only after the screenshot was taken: the clock had just turned to 00:59:59 then,
    // and however long the rendering takes, the picture of the screen stays at that second.
    const Bitmap painted = Reference([](auto& d) { d.form->Label1.SetCaption("00:59:59"); }, kCollapsed);
    const auto rects = CollapsedShapeRects();
    // Only pixels inside the shape are compared, since in the cut-off corners the screen shows
    // whatever lies behind the window. The first pixel that differs ends the test.
    for (const Rect& r : rects)
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) ASSERT_EQ(screen.At(x, y), painted.At(x, y)) << x << "," << y;
}

// For each button the lit picture is compared first and the tip is awaited after it, with the time
// counted from the pointer's arrival.
TEST_P(Journeys, HoveringLightsAButtonAndShowsItsTipAfterHalfASecond) {
    journey.Launch();
    const struct {
        Point at;
        Rect lit;
        std::function<void(MainWindowDriver&)> hover;
    } buttons[] = {
        {kClose, Rect::FromSize(205, 10, 29, 28), [](auto& d) { d.MoveInWindow(221, 24); }},
        {kBackgroundMode, Rect::FromSize(170, 10, 29, 28), [](auto& d) { d.MoveInWindow(185, 24); }},
        {kNewOrOk, Rect::FromSize(10, 10, 71, 28), [](auto& d) { d.MoveInWindow(47, 24); }},
    };
    for (const auto& b : buttons) {
        // Back to the background first, so that each button is entered afresh and neither the
        // light nor the tip of the one before is taken for its own.
        journey.MoveTo(kBackground);
        std::this_thread::sleep_for(300ms);
        // Rendered before the arrival is noted, so that its cost does not eat into the half second
        // in which no tip may show.
        const Bitmap lit = Reference(b.hover, b.lit);
        const auto arrived = std::chrono::steady_clock::now();
        journey.MoveTo(b.at);
        EXPECT_TRUE(Journey::WaitUntil([&] { return Shot(b.lit) == lit; }, 3000ms)) << b.at.X;
        journey.MoveTo({b.at.X + 1, b.at.Y});
        // The tip waits half a second from the arrival; a slow machine may be past that already.
        if (std::chrono::steady_clock::now() - arrived < 350ms) {
            EXPECT_FALSE(journey.TooltipWindow().has_value()) << "not yet";
        }
        // The condition below stores the window it finds here. A missing tip is only an EXPECT
        // failure, so the loop goes on to the next button, and the check for a value keeps the
        // rest from using an empty one.
        std::optional<::Window> tip;
        EXPECT_TRUE(Journey::WaitUntil([&] { return (tip = journey.TooltipWindow()).has_value(); }, 1500ms)) << b.at.X;
        if (tip) {
            // A window can be on the screen before it is painted, so the colour of one pixel near
            // its corner is polled and not read just once.
            EXPECT_TRUE(Journey::WaitUntil(
                [&] { return journey.Screenshot(*tip, Rect::FromSize(1, 1, 1, 1)).At(0, 0) == toolkit::config::kSystemInfoBk; },
                500ms))
                << "the tip is drawn, not left black";
            EXPECT_TRUE(journey.StackedAbove(*tip, journey.MainWindow())) << "the tip lies above the window";
        }
    }
}

TEST_P(Journeys, TipsShowOnlyWhileTheWindowIsActive) {
    if (!GetParam()) GTEST_SKIP() << "without a window manager nothing takes the focus away";
    journey.Launch();
    const ::Window main = journey.MainWindow();
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 2000ms));
    // Placed clear of the main window, which covers 219 to 469 across and 124 to 249 down, so that
    // the pointer over the close button still meets the program and not the other client.
    journey.LaunchOther({"xcalc", "-geometry", "+700+400"});
    // None is ruled out as well: it can show for a moment while the focus passes from one window
    // to the other.
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() != main && journey.ActiveWindow() != None; }, 3000ms));
    journey.MoveTo(kClose);
    journey.MoveTo({kClose.X + 1, kClose.Y});
    // More than twice the half second a tip takes, so its absence afterwards is no matter of being
    // early.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(journey.TooltipWindow().has_value());
    journey.Click(kBackground);  // activates it again
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == main; }, 2000ms));
    journey.MoveTo(kClose);
    journey.MoveTo({kClose.X + 1, kClose.Y});
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.TooltipWindow().has_value(); }, 1500ms));
}

TEST_P(Journeys, ANewTimeTypedOnTheKeypadIsStoredAndEndsInOneRequest) {
    journey.Launch();
    journey.Click(kNewOrOk);
    // Each part is chosen by its button and then given two digits, which makes 00:00:03, stored as
    // "000003".
    ClickAll({kHourButton, Key('0'), Key('0'), kMinuteButton, Key('0'), Key('0'), kSecondButton, Key('0'), Key('3')});
    journey.Click(kNewOrOk);
    // The count starts 550 ms before the click returned, so the bounds of 3500 and 5500 ms below
    // mean 2950 to 4950 ms after that return. Taking the time later, after the wait for the file,
    // would shorten the measured span.
    const auto accepted = std::chrono::steady_clock::now() - 550ms;
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.StoredBytes() == "000003"; }, 3000ms));
    EXPECT_EQ(journey.BoundingShape(), CollapsedShapeRects());
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.PowerOffRequests() > 0; }, 8000ms));
    const auto after = std::chrono::steady_clock::now() - accepted;
    EXPECT_GT(after, 3500ms);
    EXPECT_LT(after, 5500ms);
    EXPECT_EQ(journey.PowerOffCalls(), (std::vector<std::vector<std::string>>{{"false"}}));
    // Two more seconds give a repeated request the time to arrive; the count must still be one
    // then.
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(journey.PowerOffRequests(), 1);
    EXPECT_TRUE(ClockShows(0)) << "the clock holds at 00:00:00";
}

TEST_P(Journeys, BackgroundModeUnmapsTheWindowAndTheRequestComesOnTime) {
    // Written before the launch, as the program takes its first time from the file at its start.
    journey.WriteStartTimeFile("000005");
    // Taken before the launch, so the span includes the start of the program: for the five seconds
    // stored, the request must come between 5.5 and 7.5 seconds from here.
    const auto start = std::chrono::steady_clock::now();
    journey.Launch();
    journey.Click(kBackgroundMode);
    EXPECT_TRUE(Journey::WaitUntil([&] { return !journey.IsMapped(journey.MainWindow()); }, 3000ms));
    if (GetParam()) {
        EXPECT_FALSE(journey.InClientList(journey.MainWindow()));
    }
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.PowerOffRequests() > 0; }, 9000ms));
    const auto after = std::chrono::steady_clock::now() - start;
    EXPECT_GT(after, 5500ms);
    EXPECT_LT(after, 7500ms);
}

// The digit typed is never accepted, so closing must drop it and leave the file as it was.
// WaitForExit returns nothing if the program is still running after the limit, which fails the
// comparison with 0 too.
TEST_P(Journeys, CloseInEditModeEndsTheProgramWithoutStoreOrRequest) {
    journey.WriteStartTimeFile("000002");
    journey.Launch();
    journey.Click(kNewOrOk);
    journey.Click(Key('3'));
    journey.Click(kClose);
    EXPECT_EQ(journey.WaitForExit(3000ms), 0);
    EXPECT_EQ(journey.StoredBytes(), "000002");
    EXPECT_EQ(journey.PowerOffRequests(), 0);
}

TEST_P(Journeys, AFailedStoreShowsTheErrorBoxWhileTheCountdownGoesOn) {
    // The directory is open to everyone and the file read-only for everyone, its owner included.
    // The program must run unprivileged for this to matter, since root writes a file whatever its
    // permission bits say.
    std::filesystem::permissions(journey.ConfigDir(), std::filesystem::perms::all);
    journey.WriteStartTimeFile("000100");
    std::filesystem::permissions(journey.StartTimeFile(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
    journey.Launch(/*unprivileged=*/true);
    // The first click opens the edit mode and the second accepts the time unchanged, which is
    // enough to start the store that fails.
    journey.Click(kNewOrOk);
    journey.Click(kNewOrOk);
    std::optional<::Window> box;
    ASSERT_TRUE(Journey::WaitUntil([&] { return (box = journey.ErrorBoxWindow()).has_value(); }, 2000ms));
    EXPECT_EQ(journey.StoredBytes(), "000100");
    if (GetParam()) {
        EXPECT_EQ(journey.ActiveWindow(), *box);
    }
    // Its OK button, centred at the bottom.
    XWindowAttributes attributes;
    x11test::Probe probe;
    XGetWindowAttributes(probe.Connection(), *box, &attributes);
    const Point origin = journey.Origin(*box);
    // Screen coordinates, because MoveTo and Click count from the main window and not from the
    // box. The point is halfway across and 23 pixels above the bottom edge.
    journey.MoveOnScreen({origin.X + attributes.width / 2, origin.Y + attributes.height - 12 - 11});
    std::this_thread::sleep_for(100ms);
    journey.Button(1, true);
    journey.Button(1, false);
    EXPECT_TRUE(Journey::WaitUntil([&] { return !journey.ErrorBoxWindow().has_value(); }, 2000ms));
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == journey.MainWindow(); }, 2000ms));
    // The box stood over the clock; now it shows the accepted minute counting on.
    journey.MoveOnScreen({900, 700});  // no tip over the clock
    std::vector<Bitmap> counting;
    // The accepted minute is 60 seconds. The pictures for 60 and 59 are left out, so a countdown
    // that stood still behind the box fails; they are all rendered before the polling starts.
    for (int seconds = 50; seconds <= 58; ++seconds) counting.push_back(ClockShowing(seconds));
    EXPECT_TRUE(Journey::WaitUntil(
        [&] { return std::find(counting.begin(), counting.end(), Shot(kClockBox)) != counting.end(); }, 2000ms));
}

TEST_P(Journeys, DragsWithTheLeftAndTheRightButtonMoveTheWindowExactly) {
    journey.Launch();
    const Point start = journey.Origin(journey.MainWindow());
    const struct {
        unsigned button;
        Point by;
    } drags[] = {{1, {200, 0}}, {3, {-50, 150}}};
    // Carried from one drag to the next, so that an error of the first also shows in the second:
    // from 219,124 the window goes to 419,124 and then to 369,274.
    Point expected = start;
    for (const auto& drag : drags) {
        journey.MoveTo(kBackground);
        std::this_thread::sleep_for(100ms);
        const Point from = {expected.X + kBackground.X, expected.Y + kBackground.Y};
        journey.Button(drag.button, true);
        for (int step = 1; step <= 10; ++step) {
            // Both distances divide by ten without a remainder, so no step is rounded and the last
            // lands exactly on the full distance, for instance 20 pixels a step up to 200.
            journey.MoveOnScreen({from.X + drag.by.X * step / 10, from.Y + drag.by.Y * step / 10});
            std::this_thread::sleep_for(30ms);
        }
        journey.Button(drag.button, false);
        expected = {expected.X + drag.by.X, expected.Y + drag.by.Y};
        EXPECT_TRUE(Journey::WaitUntil([&] { return journey.Origin(journey.MainWindow()) == expected; }, 3000ms))
            << "button " << drag.button;
        EXPECT_EQ(journey.Origin(journey.MainWindow()), expected);
    }
}

// The box takes the release of a drag it interrupts: the drag must end with
// the box, or the window would follow the pointer with no button held.
TEST_P(Journeys, AnErrorBoxThatOpensDuringADragEndsIt) {
    // Set before the launch: the countdown of two seconds then ends in a refused request, and its
    // error box opens while the button is held below.
    journey.Logind().RefusePowerOff("org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    journey.WriteStartTimeFile("000002");
    journey.Launch();
    const Point start = journey.Origin(journey.MainWindow());
    journey.MoveTo(kBackground);
    std::this_thread::sleep_for(100ms);
    journey.Button(1, true);
    std::optional<::Window> box;
    ASSERT_TRUE(Journey::WaitUntil([&] { return (box = journey.ErrorBoxWindow()).has_value(); }, 5000ms));
    journey.Button(1, false);
    // Key events go to the window with the focus, so Return is sent only once the box is active.
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.ActiveWindow() == *box; }, 2000ms));
    journey.Probe().KeyEvent(XK_Return, true);
    journey.Probe().KeyEvent(XK_Return, false);
    ASSERT_TRUE(Journey::WaitUntil([&] { return !journey.ErrorBoxWindow().has_value(); }, 2000ms));
    EXPECT_EQ(journey.Origin(journey.MainWindow()), start);
    for (int step = 1; step <= 5; ++step) {  // below the clock, over the background
        journey.MoveOnScreen({start.X + kBackground.X + 15 * step, start.Y + kBackground.Y + step});
        std::this_thread::sleep_for(30ms);
    }
    // The wait is meant to run out: the window is watched for the whole half second and must not
    // leave its place. A drag still alive would have carried it up to 75 pixels to the right.
    EXPECT_FALSE(Journey::WaitUntil([&] { return journey.Origin(journey.MainWindow()) != start; }, 500ms))
        << "the window followed the pointer with no button held";
}

TEST_P(Journeys, ADragAfterSomeoneElseMovedTheWindowStartsWhereItIs) {
    journey.Launch();
    {
        x11test::Probe probe;
        XMoveWindow(probe.Connection(), journey.MainWindow(), 300, 200);
        // Makes the server carry out the move before this second connection closes at the end of
        // the block.
        XSync(probe.Connection(), False);
    }
    ASSERT_TRUE(Journey::WaitUntil([&] { return journey.Origin(journey.MainWindow()) == Point{300, 200}; }, 2000ms));
    std::this_thread::sleep_for(200ms);
    journey.MoveTo(kBackground);
    std::this_thread::sleep_for(100ms);
    journey.Button(1, true);
    for (int step = 1; step <= 5; ++step) {
        // Five steps of 20 pixels take the window from 300,200 to 400,200. A drag reckoned from
        // the first place would end at 319,124 instead.
        journey.MoveOnScreen({300 + kBackground.X + 20 * step, 200 + kBackground.Y});
        std::this_thread::sleep_for(30ms);
    }
    journey.Button(1, false);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.Origin(journey.MainWindow()) == Point{400, 200}; }, 3000ms))
        << "not back near 219 + 100";
}

TEST_P(Journeys, AtTwiceTheDensityTheWholeWindowScales) {
    {
        x11test::Probe probe;
        // Twice the usual 96 dots per inch. The resource must be on the root window before the
        // launch, so that the program finds it when it starts.
        const std::string resources = "Xft.dpi:\t192\n";
        XChangeProperty(probe.Connection(), DefaultRootWindow(probe.Connection()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(probe.Connection(), False);
    }
    journey.Launch();
    EXPECT_EQ(journey.Origin(journey.MainWindow()), (Point{438, 248}));
    // Only the outer bounds are compared, 250 by 125 doubled, because rounded corners at twice the
    // size are not made of the same rectangles doubled.
    Rect bounds;
    for (const Rect& r : journey.BoundingShape()) bounds = bounds.Union(r);
    EXPECT_EQ(bounds, (Rect{0, 0, 500, 250}));
    // A drag still keeps the grabbed point under the pointer.
    const Point grab{438 + 250, 248 + 230};
    journey.MoveOnScreen(grab);
    std::this_thread::sleep_for(100ms);
    journey.Button(1, true);
    for (int step = 1; step <= 5; ++step) {
        journey.MoveOnScreen({grab.X + 20 * step, grab.Y + 10 * step});
        std::this_thread::sleep_for(30ms);
    }
    journey.Button(1, false);
    EXPECT_TRUE(Journey::WaitUntil([&] { return journey.Origin(journey.MainWindow()) == Point{538, 298}; }, 3000ms))
        << "left at " << journey.Origin(journey.MainWindow()).X << "," << journey.Origin(journey.MainWindow()).Y;
}

// The empty prefix leaves the test names with just the suffix chosen here, so a failure tells at
// once whether a window manager was running.
INSTANTIATE_TEST_SUITE_P(, Journeys, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderOpenbox" : "WithoutWindowManager"; });

}  // namespace
