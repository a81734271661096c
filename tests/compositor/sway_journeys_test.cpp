// Vespra through Xwayland under sway, which composites an X window without
// its X shape and does not honour a client's own moves of a floating window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/compositor/sway_session.h"
#include "tests/compositor/xwayland_client.h"
#include "tests/support/window_points.h"

namespace compositor {
namespace {

using platform::Point;
using platform::Rect;
using testing_support::kBackground;
using testing_support::kNewOrOk;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

class SwayJourney : public testing::Test {
protected:
    SwayJourney() : client_(sway_.XDisplay(), "") {
        client_.ShowBelow(kScreenWidth, kScreenHeight);
        client_.LaunchVespra();
        WaitUntil(std::chrono::seconds(10), [&] {
            const auto shown = sway_.Find("Vespra");
            return shown && shown->Floating && shown->Focused;
        });
    }

    Rect Shown() const {
        const auto shown = sway_.Find("Vespra");
        return shown ? shown->Rect : Rect{};
    }
    Point OnScreen(Point inWindow) const { return {Shown().Left + inWindow.X, Shown().Top + inWindow.Y}; }

    SwaySession sway_{kScreenWidth, kScreenHeight};
    XwaylandClient client_;
};

TEST_F(SwayJourney, TheCornersAndTheAreaOutsideTheShapeShowAndTakeWhatIsBelow) {
    const Rect shown = Shown();
    EXPECT_EQ(shown.Width(), 250);
    EXPECT_EQ(shown.Height(), 125);
    const XWindowAttributes attributes = client_.Attributes();
    EXPECT_EQ(attributes.width, 250);
    EXPECT_EQ(attributes.height, 125);
    EXPECT_EQ(attributes.depth, 32);

    // Where the whole client area would reach, around the window's own box.
    const Rect around = Rect::FromSize(shown.Left, shown.Top, 391, 348);
    const toolkit::Bitmap screen = sway_.Screenshot(around);
    ASSERT_EQ(screen.Width(), 391);
    for (const Point corner : {Point{0, 0}, Point{249, 0}, Point{0, 124}, Point{249, 124}})
        EXPECT_EQ(screen.At(corner.X, corner.Y), XwaylandClient::kBelowColor) << corner.X << "," << corner.Y;
    for (const Point outside : {Point{300, 60}, Point{125, 200}, Point{390, 347}})
        EXPECT_EQ(screen.At(outside.X, outside.Y), XwaylandClient::kBelowColor) << outside.X << "," << outside.Y;
    EXPECT_NE(screen.At(kBackground.X, kBackground.Y), XwaylandClient::kBelowColor);

    client_.BelowWasPressed();
    sway_.Pointer().GlideTo(OnScreen({300, 60}));
    sway_.Pointer().Click();
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return client_.BelowWasPressed(); }));
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] {
        const auto below = sway_.Find("below");
        return below && below->Focused;
    }));
}

TEST_F(SwayJourney, DragsWithEitherButtonEndWhereThePointerWent) {
    struct Drag {
        unsigned Button;
        Point By;
    };
    for (const Drag drag : {Drag{kLeftButton, {-150, -90}}, Drag{kRightButton, {200, 130}}}) {
        const Rect before = Shown();
        sway_.Pointer().GlideTo(OnScreen(kBackground));
        sway_.Pointer().Button(drag.Button, true);
        const Point grabbed = sway_.Pointer().Position();
        // A hand holds the button a moment before it moves; then a first
        // small movement, as a hand starting a drag makes, and the rest of
        // the way. sway starts the move it is handed from where the pointer
        // is when the request comes, not from the press the request names:
        // handed over at the first motion, the drag would slip by it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sway_.Pointer().GlideTo({grabbed.X + (drag.By.X > 0 ? 1 : -1), grabbed.Y});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sway_.Pointer().GlideTo({grabbed.X + drag.By.X, grabbed.Y + drag.By.Y});
        sway_.Pointer().Button(drag.Button, false);
        const Point expected{before.Left + drag.By.X, before.Top + drag.By.Y};
        EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return Point{Shown().Left, Shown().Top} == expected; }))
            << "button " << drag.Button << " left the window at " << Shown().Left << "," << Shown().Top
            << " instead of " << expected.X << "," << expected.Y;
        // After the release the window stays where it is while the pointer moves on.
        const Point ended{Shown().Left, Shown().Top};
        sway_.Pointer().GlideTo(OnScreen({kBackground.X + 20, kBackground.Y - 10}));
        EXPECT_EQ((Point{Shown().Left, Shown().Top}), ended);
    }
}

// The drag is handed to sway at the press of the body: a press that goes
// nowhere moves nothing, and the program learns that the button is up, so
// the next click is a click.
TEST_F(SwayJourney, AClickOfTheBodyWithEitherButtonMovesNothing) {
    const Rect before = Shown();
    for (const unsigned button : {kLeftButton, kRightButton}) {
        sway_.Pointer().GlideTo(OnScreen(kBackground));
        sway_.Pointer().Click(button);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Shown(), before) << "button " << button;
    }
    sway_.Pointer().GlideTo(OnScreen(kNewOrOk));
    sway_.Pointer().GlideTo(OnScreen({kNewOrOk.X + 2, kNewOrOk.Y}));
    sway_.Pointer().Click();
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return Shown().Height() == 250; }));
}

// Only the body drags the window: a button pressed and left with the button
// held is neither a click nor a drag.
TEST_F(SwayJourney, AButtonPressedAndLeftMovesNothing) {
    const Rect before = Shown();
    sway_.Pointer().GlideTo(OnScreen(kNewOrOk));
    sway_.Pointer().GlideTo(OnScreen({kNewOrOk.X + 2, kNewOrOk.Y}));
    sway_.Pointer().Button(kLeftButton, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sway_.Pointer().GlideTo(OnScreen(kBackground));
    sway_.Pointer().Button(kLeftButton, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Shown(), before);
}

TEST_F(SwayJourney, NewShowsTheWholeExpandedShape) {
    sway_.Pointer().GlideTo(OnScreen(kNewOrOk));
    sway_.Pointer().GlideTo(OnScreen({kNewOrOk.X + 2, kNewOrOk.Y}));
    sway_.Pointer().Click();
    EXPECT_TRUE(WaitUntil(std::chrono::seconds(5), [&] { return Shown().Height() == 250; }));
    EXPECT_EQ(Shown().Width(), 250);
    EXPECT_EQ(client_.Attributes().height, 250);
}

}  // namespace
}  // namespace compositor
