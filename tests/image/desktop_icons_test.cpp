// The hicolor icons are the program icon's drawing: at every size the round
// face is opaque and what lies outside it transparent; at whole multiples of
// 32 every face pixel is the icon's own, and the SVG paints the same pixels.
#include <gtest/gtest.h>

#include <png.h>

#include <fstream>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "toolkit/image/bmp_decoder.h"

namespace {

using toolkit::Bitmap;

struct RgbaImage {
    int size = 0;
    std::vector<std::uint8_t> rgba;
    std::uint8_t Alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3]; }
    toolkit::Pixel Color(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        return toolkit::Rgb(p[0], p[1], p[2]);
    }
};

RgbaImage ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    EXPECT_EQ(image.width, image.height) << path;
    out.size = static_cast<int>(image.width);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) throw std::runtime_error("cannot decode " + path);
    return out;
}

Bitmap ProgramIcon() { return toolkit::DecodeBmp(resources::Find("icon.bmp")); }

TEST(DesktopIconsTest, EverySizeIsTheIconsFaceOnATransparentGround) {
    const Bitmap icon = ProgramIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const RgbaImage png = ReadPng(VESPRA_ICONS_DIR "/vespra-" + std::to_string(size) + ".png");
        ASSERT_EQ(png.size, size);
        const int last = size - 1;
        // Below 48 pixels the rounding is too small to leave a corner pixel wholly outside.
        const int cornerAlphaBelow = size >= 48 ? 1 : 255;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_LT(png.Alpha(x, y), cornerAlphaBelow) << size << " at " << x << "," << y;
        }
        EXPECT_EQ(png.Alpha(size / 2, 0), 255) << size;
        EXPECT_EQ(png.Alpha(size / 2, size / 2), 255) << size;
        if (size % 32 != 0) continue;
        const int scale = size / 32;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (png.Alpha(x, y) == 255) {
                    ASSERT_EQ(png.Color(x, y), icon.At(x / scale, y / scale)) << size;
                }
            }
        }
    }
}

TEST(DesktopIconsTest, TheSvgPaintsTheIconsPixels) {
    std::ifstream file(VESPRA_ICONS_DIR "/vespra.svg");
    std::stringstream text;
    text << file.rdbuf();
    const std::string svg = text.str();
    ASSERT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
    ASSERT_NE(svg.find("<clipPath id=\"face\"><rect width=\"32\" height=\"32\" rx=\"3\"/>"), std::string::npos);

    const Bitmap icon = ProgramIcon();
    // The ground square comes first, then one rectangle for each run of another
    // color; the face's clip is no paint.
    std::optional<Bitmap> painted;
    for (std::size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
        const std::string tag = svg.substr(at, svg.find("/>", at) - at);
        unsigned color = 0;
        int x = 0, y = 0, width = 0;
        if (std::sscanf(tag.c_str(), "<rect width=\"32\" height=\"32\" fill=\"#%6x\"", &color) == 1) {
            painted = Bitmap(32, 32, color);
        } else if (std::sscanf(tag.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%6x\"", &x, &y,
                               &width, &color) == 4) {
            ASSERT_TRUE(painted.has_value()) << "a run before the ground";
            for (int i = 0; i < width; ++i) painted->Set(x + i, y, color);
        }
    }
    ASSERT_TRUE(painted.has_value());
    EXPECT_EQ(*painted, icon);
}

}  // namespace
