/*
 * Checks how CopyShaped turns a framebuffer and a region into output pixels, taking the region's
 * own Contains as the reference for each pixel. One test copies a whole window, the other a part
 * of it from a bitmap that starts at an offset, then again with no region.
 */
#include "toolkit/backends/x11/shaped_pixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window_shape.h"

namespace {

using platform::Point;
using platform::Rect;
using toolkit::Bitmap;
using toolkit::Pixel;

TEST(ShapedPixels, InsideTheShapeIsOpaqueAndOutsideTransparentBlack) {
    const Bitmap framebuffer(250, 125, 0x123456);
    const std::unique_ptr<platform::Region> shape{platform::CreateRoundRectRgn(0, 0, 250, 125, 20, 20)};
    const Rect area{0, 0, 250, 125};
    std::vector<Pixel> out(250 * 125);
    toolkit::x11::CopyShaped(framebuffer, {0, 0}, shape.get(), area, out.data());
    for (int y = 0; y < 125; ++y)
        for (int x = 0; x < 250; ++x) {
            // The framebuffer's top byte is 0, so the 0xFF must come from the copy.
            const Pixel expected = shape->Contains({x, y}) ? 0xFF123456u : 0u;
            ASSERT_EQ(out[static_cast<std::size_t>(y * 250 + x)], expected) << x << "," << y;
        }
}

// The pixels hold a band of the window from `at`, of which `area` goes out.
TEST(ShapedPixels, APartOfTheWindowIsCopiedRowByRow) {
    const Point at{3, 1};
    Bitmap pixels(30, 20);
    // Each pixel's colour encodes its window coordinates, so a wrong offset or row shows up as a
    // wrong colour.
    for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x) pixels.Set(x, y, toolkit::Rgb(x + at.X, y + at.Y, 1));
    const std::unique_ptr<platform::Region> shape{platform::CreateRoundRectRgn(0, 0, 40, 30, 20, 20)};
    const Rect area{5, 2, 25, 12};
    std::vector<Pixel> out(static_cast<std::size_t>(area.Width() * area.Height()));
    toolkit::x11::CopyShaped(pixels, at, shape.get(), area, out.data());
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
            const Pixel expected = shape->Contains({x, y}) ? 0xFF000000u | toolkit::Rgb(x, y, 1) : 0u;
            // Output rows are packed to the area's width of 20: window pixel 6,3 lands at (3 - 2)
            // * 20 + 6 - 5 = 21.
            ASSERT_EQ(out[static_cast<std::size_t>((y - area.Top) * area.Width() + x - area.Left)], expected)
                << x << "," << y;
        }

    toolkit::x11::CopyShaped(pixels, at, nullptr, area, out.data());
    EXPECT_EQ(out.front(), 0xFF000000u | toolkit::Rgb(area.Left, area.Top, 1));
}

}  // namespace
