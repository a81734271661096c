#include "icon.h"

#include <initializer_list>
#include <string_view>

namespace generator {
namespace {

constexpr int kSize = 32;

// The colors the icon uses come first; the rest of the palette is the
// usual 16-color set so other tools show the file sensibly.
enum Ink : std::uint8_t { kBlack, kField, kWhite, kCyan, kNavy };
constexpr std::array<toolkit::Pixel, 16> kPalette = {
    toolkit::Rgb(0, 0, 0),       toolkit::Rgb(0, 51, 255),    toolkit::Rgb(255, 255, 255),
    toolkit::Rgb(0, 255, 255),   toolkit::Rgb(0, 0, 141),     toolkit::Rgb(128, 0, 0),
    toolkit::Rgb(0, 128, 0),     toolkit::Rgb(128, 128, 0),   toolkit::Rgb(128, 0, 128),
    toolkit::Rgb(0, 128, 128),   toolkit::Rgb(192, 192, 192), toolkit::Rgb(128, 128, 128),
    toolkit::Rgb(255, 0, 0),     toolkit::Rgb(0, 255, 0),     toolkit::Rgb(255, 255, 0),
    toolkit::Rgb(255, 0, 255),
};

// Pixel art, one character a pixel: '#' black, 'c' cyan, anything else
// leaves the field as it is.
void Stamp(IndexedImage& image, int left, int top, std::initializer_list<std::string_view> rows) {
    int y = top;
    for (std::string_view row : rows) {
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            std::uint8_t& pixel = image.indices[static_cast<std::size_t>(y) * kSize + left + i];
            if (row[i] == '#') pixel = kBlack;
            if (row[i] == 'c') pixel = kCyan;
        }
        ++y;
    }
}

void Set(IndexedImage& image, int x, int y, Ink ink) {
    image.indices[static_cast<std::size_t>(y) * kSize + x] = ink;
}

}  // namespace

IndexedImage DrawIcon() {
    IndexedImage image;
    image.width = kSize;
    image.height = kSize;
    image.palette = kPalette;
    image.indices.assign(kSize * kSize, kField);

    // The glow frame as white dashes, one pixel in from the edge.
    for (int i = 3; i < kSize - 3; ++i) {
        if ((i - 3) % 4 >= 2) continue;
        Set(image, i, 1, kWhite);
        Set(image, i, kSize - 2, kWhite);
        Set(image, 1, i, kWhite);
        Set(image, kSize - 2, i, kWhite);
    }

    // NEW pill at the upper left, background-mode and close at the upper right.
    Stamp(image, 3, 3, {
        "..#######..",
        ".#ccccccc#.",
        "#ccccccccc#",
        "#ccccccccc#",
        "#ccccccccc#",
        ".#ccccccc#.",
        "..#######..",
    });
    Stamp(image, 15, 3, {
        ".#####.",
        "#ccccc#",
        "#ccccc#",
        "#ccccc#",
        "#c###c#",
        "#ccccc#",
        ".#####.",
    });
    Stamp(image, 23, 3, {
        ".#####.",
        "#ccccc#",
        "#c#c#c#",
        "#cc#cc#",
        "#c#c#c#",
        "#ccccc#",
        ".#####.",
    });

    // The clock: three pairs of zeros.
    for (int pair = 0; pair < 3; ++pair) {
        for (int digit = 0; digit < 2; ++digit) {
            Stamp(image, 4 + pair * 9 + digit * 4, 15, {"ccc", "c.c", "c.c", "c.c", "c.c", "c.c", "ccc"});
        }
    }
    return image;
}

}  // namespace generator
