// A flood of Expose events that each say more are coming (count > 0), as a
// hostile or broken client can send them: the program's memory must not grow
// with it.
#include <cstdio>
#include <string>
#include <thread>

// GoogleTest before Xlib, whose None macro it would trip over.
#include <gtest/gtest.h>

#include "tests/e2e/journey.h"
#include "tests/support/window_points.h"

namespace {

using namespace std::chrono_literals;
using e2e::Journey;
using e2e::kResidentSizeIsTheProgramsOwn;
using toolkit::Rect;

constexpr int kFlood = 200'000;
constexpr long kSlackKiB = 1024;

TEST(ExposeFlood, ResidentMemoryStaysWithinAMebibyteOfBefore) {
    Journey journey(false);
    journey.Launch();
    const Rect closeButton = Rect::FromSize(205, 10, 29, 28);
    // Settled: painted once, counting, and the start-up's pages dropped.
    std::this_thread::sleep_for(2500ms);
    const long before = journey.ResidentKiB();
    ASSERT_GT(before, 0);

    Display* display = journey.Probe().Connection();
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.window = journey.MainWindow();
    for (int i = 0; i < kFlood; ++i) {
        event.xexpose.x = i % 200;
        event.xexpose.y = (i / 200) % 100;
        event.xexpose.width = 1 + i % 7;
        event.xexpose.height = 1 + i % 5;
        event.xexpose.count = 1;
        XSendEvent(display, journey.MainWindow(), False, ExposureMask, &event);
        if (i % 1000 == 0) XFlush(display);
    }
    XSync(display, False);
    // The program answers a move after it has read the flood before it: the
    // close button lights up.
    const toolkit::Bitmap unlit = journey.Screenshot(journey.MainWindow(), closeButton);
    journey.MoveTo(testing_support::kClose);
    ASSERT_TRUE(Journey::WaitUntil(
        [&] { return journey.Screenshot(journey.MainWindow(), closeButton) != unlit; }, 60000ms))
        << "the program did not get through the flood";
    // Off the button, and past its tip: the rasteriser the tip's text loads
    // for a moment is not the flood's.
    journey.MoveTo(testing_support::kBackground);
    std::this_thread::sleep_for(1500ms);
    const long after = journey.ResidentKiB();
    std::printf("expose flood: resident %ld KiB before, %ld KiB after\n", before, after);
    if (kResidentSizeIsTheProgramsOwn) {
        EXPECT_LE(after - before, kSlackKiB) << "from " << before << " KiB to " << after << " KiB";
    }
}

}  // namespace
