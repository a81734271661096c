// The embedded pictures hold what the window relies on: sizes, the key
// color in the button corners and nowhere inside, the two color schemes,
// and the background's key color and glow lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "resources/resources.h"
#include "toolkit/image/bmp_decoder.h"
#include "toolkit/image/jpeg_decoder.h"

namespace {

using toolkit::Bitmap;
using toolkit::Pixel;
using toolkit::Rgb;

// Stands for transparency in the buttons and the information sign, and is also the color of the
// background's field.
constexpr Pixel kKey = Rgb(0, 51, 255);

// A name that is not found yields empty data, which is reported here by name instead of surfacing
// as a decoding error. The ending of the name picks the decoder.
Bitmap Load(const std::string& name) {
    const auto data = resources::Find(name);
    if (data.empty()) throw std::runtime_error("no resource " + name);
    return name.ends_with(".jpg") ? toolkit::DecodeJpeg(data) : toolkit::DecodeBmp(data);
}

// Largest difference over the three channels.
int Distance(Pixel a, Pixel b) {
    // The channels are made signed before subtracting, as an unsigned 3 - 5 would wrap around.
    // Rgb(0, 51, 255) against Rgb(3, 50, 250) gives 3, 1 and 5, so the distance is 5.
    const int dr = std::abs(static_cast<int>(toolkit::RedOf(a)) - static_cast<int>(toolkit::RedOf(b)));
    const int dg = std::abs(static_cast<int>(toolkit::GreenOf(a)) - static_cast<int>(toolkit::GreenOf(b)));
    const int db = std::abs(static_cast<int>(toolkit::BlueOf(a)) - static_cast<int>(toolkit::BlueOf(b)));
    return std::max({dr, dg, db});
}

// Compares exactly, without tolerance, which suits the buttons because a BMP keeps its colors
// unchanged.
bool Contains(const Bitmap& b, Pixel p) {
    for (Pixel q : b.Pixels()) {
        if (q == p) return true;
    }
    return false;
}

struct Picture {
    const char* name;
    int width;
    int height;
};

// The normal and lit pictures of a button have the same size, so one can replace the other in
// place.
constexpr Picture kButtons[] = {
    {"close_normal.bmp", 29, 28},  {"close_lit.bmp", 29, 28},  {"background_mode_normal.bmp", 29, 28},
    {"background_mode_lit.bmp", 29, 28}, {"hour_normal.bmp", 29, 28}, {"hour_lit.bmp", 29, 28},
    {"minute_normal.bmp", 29, 28}, {"minute_lit.bmp", 29, 28}, {"second_normal.bmp", 29, 28},
    {"second_lit.bmp", 29, 28},    {"new_normal.bmp", 71, 28},  {"new_lit.bmp", 71, 28},
    {"ok_normal.bmp", 71, 28},     {"ok_lit.bmp", 71, 28},
};

TEST(Pictures, EveryResourceDecodesAtItsSize) {
    for (const Picture& p : kButtons) {
        const Bitmap b = Load(p.name);
        EXPECT_EQ(b.Width(), p.width) << p.name;
        EXPECT_EQ(b.Height(), p.height) << p.name;
    }
    const Bitmap background = Load("background.jpg");
    EXPECT_EQ(background.Width(), 250);
    EXPECT_EQ(background.Height(), 249);
    const Bitmap icon = Load("icon.bmp");
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    const Bitmap information = Load("information.bmp");
    EXPECT_EQ(information.Width(), 32);
    EXPECT_EQ(information.Height(), 32);
    EXPECT_TRUE(resources::Find("no_such_picture.bmp").empty());
}

// The box's face shows at its corners and nowhere inside the disc.
TEST(Pictures, TheInformationSignIsKeyedOutsideItsDiscOnly) {
    const Bitmap b = Load("information.bmp");
    for (const auto& [x, y] : {std::pair{0, 31}, {0, 0}, {31, 0}, {31, 31}}) EXPECT_EQ(b.At(x, y), kKey) << x << "," << y;
    // The center of 32 pixels numbered 0 to 31 lies at 15.5. The loops stop at 3 and 28 and the
    // radius at 14, so the rim of the disc, where key pixels may begin, is left unchecked.
    for (int y = 3; y < 29; ++y)
        for (int x = 3; x < 29; ++x)
            if ((x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) < 14 * 14) {
                EXPECT_NE(b.At(x, y), kKey) << x << "," << y;
            }
}

TEST(Pictures, ButtonsAreKeyedAtTheCornersOnly) {
    for (const Picture& p : kButtons) {
        const Bitmap b = Load(p.name);
        const int w = b.Width();
        const int h = b.Height();
        // A transparent picture takes its key from the bottom-left pixel.
        EXPECT_EQ(b.At(0, h - 1), kKey) << p.name;
        EXPECT_EQ(b.At(0, 0), kKey) << p.name;
        EXPECT_EQ(b.At(w - 1, 0), kKey) << p.name;
        EXPECT_EQ(b.At(w - 1, h - 1), kKey) << p.name;
        // Anywhere well inside the ellipse a key pixel would be a hole.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Scales the pixel's center to the range -1 to 1 across the picture, so one circle
                // test serves both button widths. At width 71, column 35 gives 0 and column 0
                // gives about -0.99. The limit of 0.85 leaves out the edge of the ellipse.
                const double u = (x + 0.5 - w / 2.0) / (w / 2.0);
                const double v = (y + 0.5 - h / 2.0) / (h / 2.0);
                if (u * u + v * v < 0.85 * 0.85) {
                    ASSERT_NE(b.At(x, y), kKey) << p.name << " at " << x << "," << y;
                }
            }
        }
    }
}

// What one state of a button looks like: the colors near its top and bottom, its glyph color, and
// the glyph color of the opposite state, which must not occur in it.
struct Scheme {
    const char* suffix;
    Pixel top;
    Pixel bottom;
    Pixel glyph;
    Pixel otherGlyph;
};

TEST(Pictures, NormalAndLitSchemes) {
    const Scheme schemes[] = {
        {"_normal.bmp", Rgb(0x00, 0x00, 0x8D), Rgb(0x00, 0x69, 0xB0), Rgb(0x00, 0xB0, 0xB0), Rgb(0x00, 0xFF, 0xFF)},
        {"_lit.bmp", Rgb(0x00, 0x00, 0xCC), Rgb(0x00, 0x99, 0xFF), Rgb(0x00, 0xFF, 0xFF), Rgb(0x00, 0xB0, 0xB0)},
    };
    for (const char* button : {"close", "background_mode", "hour", "minute", "second", "new", "ok"}) {
        for (const Scheme& s : schemes) {
            const std::string name = std::string(button) + s.suffix;
            const Bitmap b = Load(name);
            const int middle = b.Width() / 2;
            // Samples the middle column two pixels in from the top and bottom edges. The tolerance
            // of 24 cannot confuse the schemes: their blue channels differ by 63 at the top (141
            // and 204) and by 79 at the bottom (176 and 255).
            EXPECT_LE(Distance(b.At(middle, 2), s.top), 24) << name;
            EXPECT_LE(Distance(b.At(middle, b.Height() - 3), s.bottom), 24) << name;
            EXPECT_TRUE(Contains(b, s.glyph)) << name;
            EXPECT_FALSE(Contains(b, s.otherGlyph)) << name;
        }
    }
}

TEST(Pictures, BackgroundIsKeyColorFramedByGlowLines) {
    // JPEG does not keep colors exactly, so everything here is compared within a tolerance.
    const Bitmap b = Load("background.jpg");
    const Pixel glow = Rgb(0x19, 0xAB, 0xFF);
    // The middle of each half is the key color, so the opaque OK buttons'
    // corners disappear against it.
    EXPECT_LE(Distance(b.At(125, 62), kKey), 3);
    EXPECT_LE(Distance(b.At(125, 187), kKey), 3);
    EXPECT_LE(Distance(b.At(125, 124), kKey), 3);  // the gap between the halves

    // The glow differs from the key color by 120 in green, so a limit of 16 cannot accept plain
    // field. Rows 2 and 120 frame the upper half and rows 128 and 245 the lower one, with the gap
    // at 124 between them.
    for (int y : {2, 120, 128, 245}) EXPECT_LE(Distance(b.At(125, y), glow), 16) << "y " << y;
    // The side lines are sampled halfway down each half, away from their faded ends.
    for (int x : {2, 245}) {
        for (int y : {61, 186}) EXPECT_LE(Distance(b.At(x, y), glow), 16) << "x " << x << " y " << y;
    }
    // Lines fade into the field towards their ends.
    EXPECT_LE(Distance(b.At(247, 2), kKey), Distance(b.At(125, 2), kKey) / 3);
}

TEST(Pictures, OnlyTheExactFileNameFindsAPicture) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the literal, so the last name really contains a zero byte
    // and more text after it. A lookup that stopped at the zero byte would see "background.jpg"
    // and wrongly find the picture. The others differ from a real name by case, a trailing space
    // or a leading path, or are no file name at all.
    for (const std::string_view name : {"BACKGROUND.JPG"sv, "Close_lit.bmp"sv, "background.jpg "sv, "#1"sv, ""sv,
                                        "resources/background.jpg"sv, "background.jpg\0.bmp"sv})
        EXPECT_TRUE(resources::Find(name).empty()) << name;
}

}  // namespace
