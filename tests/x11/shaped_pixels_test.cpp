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
    toolkit::x11::CopyShaped(framebuffer, shape.get(), area, out.data());
    for (int y = 0; y < 125; ++y)
        for (int x = 0; x < 250; ++x) {
            const Pixel expected = shape->Contains({x, y}) ? 0xFF123456u : 0u;
            ASSERT_EQ(out[static_cast<std::size_t>(y * 250 + x)], expected) << x << "," << y;
        }
}

TEST(ShapedPixels, APartOfTheWindowIsCopiedRowByRow) {
    Bitmap framebuffer(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) framebuffer.Set(x, y, toolkit::Rgb(x, y, 1));
    const std::unique_ptr<platform::Region> shape{platform::CreateRoundRectRgn(0, 0, 40, 30, 20, 20)};
    const Rect area{5, 2, 25, 12};
    std::vector<Pixel> out(static_cast<std::size_t>(area.Width() * area.Height()));
    toolkit::x11::CopyShaped(framebuffer, shape.get(), area, out.data());
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
            const Pixel expected = shape->Contains({x, y}) ? 0xFF000000u | framebuffer.At(x, y) : 0u;
            ASSERT_EQ(out[static_cast<std::size_t>((y - area.Top) * area.Width() + x - area.Left)], expected)
                << x << "," << y;
        }

    toolkit::x11::CopyShaped(framebuffer, nullptr, area, out.data());
    EXPECT_EQ(out.front(), 0xFF000000u | framebuffer.At(area.Left, area.Top));
}

}  // namespace
