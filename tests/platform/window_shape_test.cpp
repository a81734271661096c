// The rounded window shape and its hand-over to the window.
#include <gtest/gtest.h>

#include <memory>

#include "platform/window_shape.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Region;

TEST(CreateRoundRectRgn, CoversTheRectangleWithRightAndBottomExclusiveAndRoundCorners) {
    for (const Rect r : {Rect{0, 0, 250, 125}, Rect{0, 0, 250, 250}}) {
        std::unique_ptr<Region> region(platform::CreateRoundRectRgn(r.Left, r.Top, r.Right, r.Bottom, 20, 20));
        EXPECT_EQ(region->Bounds(), r);
        const int right = r.Right - 1;
        const int bottom = r.Bottom - 1;
        for (Point cut : {Point{0, 0}, Point{right, 0}, Point{0, bottom}, Point{right, bottom}, Point{2, 2}})
            EXPECT_FALSE(region->Contains(cut)) << cut.X << "," << cut.Y;
        for (Point in : {Point{125, 0}, Point{0, r.Bottom / 2}, Point{right, r.Bottom / 2}, Point{125, bottom},
                         Point{4, 4}})
            EXPECT_TRUE(region->Contains(in)) << in.X << "," << in.Y;
        // One span a row, symmetric left to right and top to bottom, the
        // corners a quarter of a 20-pixel ellipse: straight from row 10 on.
        const auto& rows = region->Rows();
        ASSERT_EQ(static_cast<int>(rows.size()), r.Height());
        for (int y = 0; y < r.Height(); ++y) {
            ASSERT_EQ(rows[y].size(), 1u) << y;
            const int inset = rows[y][0].Left;
            EXPECT_EQ(r.Right - rows[y][0].Right, inset) << y;
            EXPECT_EQ(rows[r.Height() - 1 - y][0], rows[y][0]) << y;
            if (y >= 10 && y < r.Height() - 10) {
                EXPECT_EQ(inset, 0) << y;
            }
            if (y > 0 && y < 10) {
                EXPECT_LE(inset, rows[y - 1][0].Left) << y;
            }
        }
        EXPECT_GE(rows[0][0].Left, 5);
    }
}

class RecordingWindow : public platform::ShapedWindow {
public:
    std::unique_ptr<Region> Shape;
    bool Redrawn = false;
    void AdoptRegion(std::unique_ptr<Region> region, bool redraw) override {
        Shape = std::move(region);
        Redrawn = redraw;
    }
};

TEST(SetWindowRgn, TheWindowTakesTheRegionAndANullWindowFreesIt) {
    RecordingWindow window;
    platform::HRGN region = platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20);
    EXPECT_EQ(platform::SetWindowRgn(&window, region, platform::TRUE), 1);
    EXPECT_EQ(window.Shape.get(), region);
    EXPECT_TRUE(window.Redrawn);
    // Without a window the region is still released (the leak checker of the sanitizer build sees it).
    EXPECT_EQ(platform::SetWindowRgn(nullptr, platform::CreateRoundRectRgn(0, 0, 10, 10, 4, 4), platform::TRUE), 0);
}

}  // namespace
