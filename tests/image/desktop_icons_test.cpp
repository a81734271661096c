// The hicolor icons are the program icon's drawing: at every size the round
// face is opaque and what lies outside it transparent; at whole multiples of
// 32 every face pixel is the icon's own, and the SVG paints the same pixels.
#include <gtest/gtest.h>

#include <png.h>

#include <fstream>
#include <regex>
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
    const std::regex ground(R"re(<rect width="32" height="32" fill="#([0-9a-f]{6})"/>)re");
    const std::regex run(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" height="1" fill="#([0-9a-f]{6})"/>)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, ground));
    Bitmap painted(32, 32, static_cast<toolkit::Pixel>(std::stoul(m[1], nullptr, 16)));
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), run); it != std::sregex_iterator(); ++it) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), width = std::stoi((*it)[3]);
        const auto color = static_cast<toolkit::Pixel>(std::stoul((*it)[4], nullptr, 16));
        for (int i = 0; i < width; ++i) painted.Set(x + i, y, color);
    }
    EXPECT_EQ(painted, icon);
}

}  // namespace
