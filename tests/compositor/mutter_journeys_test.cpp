// Vespra through Xwayland under mutter, GNOME's compositor, which honours the
// program's own moves but not a window-manager move started with button 3.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/compositor/mutter_session.h"
#include "tests/compositor/xwayland_client.h"
#include "tests/support/window_points.h"

namespace compositor {
namespace {

using platform::Point;
using testing_support::kBackground;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// googletest builds a new fixture for each test, so a window moved by one test does not affect the
// next.
class MutterJourney : public testing::Test {
protected:
    MutterJourney() : client_(mutter_.XDisplay(), mutter_.XAuthority()) {
        client_.ShowBelow(kScreenWidth, kScreenHeight);
        client_.LaunchVespra();
    }

    // The origin is asked for on every call, so the result follows a window that has moved: with
    // the origin at 219,124 the point 300,60 is 519,184 on screen.
    Point OnScreen(Point inWindow) const {
        const Point origin = client_.Origin();
        return {origin.X + inWindow.X, origin.Y + inWindow.Y};
    }

    // Declared before client_, whose constructor needs this session's display and authority; it is
    // also destroyed after it.
    MutterSession mutter_{kScreenWidth, kScreenHeight};
    XwaylandClient client_;
};

TEST_F(MutterJourney, PlacedAtItsPlaceUndecoratedAndClicksOutsideTheShapeReachWhatIsBelow) {
    EXPECT_EQ(client_.Origin(), (Point{219, 124}));
    for (const long extent : client_.Probe().Read(client_.Main(), "_NET_FRAME_EXTENTS").Longs) EXPECT_EQ(extent, 0);

    client_.BelowWasPressed();
    mutter_.Pointer().GlideTo(OnScreen({300, 60}));
    mutter_.Pointer().Click();
    // The press reaches the window below through other processes, so it is polled for rather than
    // checked once.
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return client_.BelowWasPressed(); }));
}

TEST_F(MutterJourney, DragsWithEitherButtonEndWhereThePointerWent) {
    struct Drag {
        unsigned Button;
        Point By;
    };
    for (const Drag drag : {Drag{kLeftButton, {150, 90}}, Drag{kRightButton, {-120, 70}}}) {
        // Read again for each drag, as the second starts where the first ended: from 219,124 to
        // 369,214, then to 249,284.
        const Point before = client_.Origin();
        mutter_.Pointer().GlideTo(OnScreen(kBackground));
        mutter_.Pointer().Button(drag.Button, true);
        // The goal is measured from where the pointer is reported to be, so the motion is exactly
        // By.
        const Point grabbed = mutter_.Pointer().Position();
        mutter_.Pointer().GlideTo({grabbed.X + drag.By.X, grabbed.Y + drag.By.Y});
        const Point expected{before.X + drag.By.X, before.Y + drag.By.Y};
        // Released only once the window has followed: under load mutter may
        // deliver a release sent right after the last motion ahead of it.
        EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return client_.Origin() == expected; }))
            << "button " << drag.Button << " took the window to " << client_.Origin().X << ","
            << client_.Origin().Y << " instead of " << expected.X << "," << expected.Y;
        mutter_.Pointer().Button(drag.Button, false);
        // Leaves time for a late move to show; a check straight after the release could pass
        // before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(client_.Origin(), expected) << "the release keeps the window where it is";
    }
}

}  // namespace
}  // namespace compositor
