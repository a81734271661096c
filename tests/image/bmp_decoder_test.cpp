/*
 * Tests DecodeBmp on small BMP files assembled in memory. MakeBmp lays out the headers, palette
 * and pixel rows, and two fixtures of 3 x 2 pixels are built on it, one in 24-bit color and one
 * with a palette. The other tests mostly take a copy of a fixture and patch a field at its
 * absolute offset, so the offsets used throughout depend on a 14-byte file header followed by a
 * 40-byte info header. Good files are checked pixel by pixel, and bad ones must end in an
 * ImageError.
 */
#include "toolkit/image/bmp_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using toolkit::Bitmap;
using toolkit::DecodeBmp;
using toolkit::ImageError;
using toolkit::Rgb;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order, so 138 becomes 8A 00 00 00. Nothing
// checks the range: all four bytes must already exist in the buffer.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A BMP with a BITMAPINFOHEADER; `palette` is BGRx bytes, `pixels` the rows
// exactly as stored (already padded).
Bytes MakeBmp(int width, int height, int bitsPerPixel, const Bytes& palette, const Bytes& pixels) {
    // Where the pixels start: 54 without a palette, 66 with the 12 palette bytes of Indexed4.
    const std::size_t offset = 14 + 40 + palette.size();
    Bytes b(offset);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    // A negative height goes in as its two's complement pattern, so -2 is stored as FFFFFFFE.
    Put32(b, 22, static_cast<std::uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(bitsPerPixel));
    // The header counts palette entries, not bytes: 12 bytes are 3 colors.
    Put32(b, 46, static_cast<std::uint32_t>(palette.size() / 4));
    std::copy(palette.begin(), palette.end(), b.begin() + 54);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// 3 x 2, 24 bits: each row is 9 bytes plus 3 of padding, bottom row first.
Bytes Rgb24() {
    return MakeBmp(3, 2, 24, {},
                   {
                       0, 0, 255,  0, 255, 0,  255, 0, 0,  0, 0, 0,        // bottom: red green blue
                       1, 2, 3,    4, 5, 6,    7, 8, 9,    0xEE, 0xEE, 0xEE,  // top
                   });
}

// 3 x 2, 4 bits, a three-color palette; a row is 2 bytes plus 2 of padding.
Bytes Indexed4() {
    return MakeBmp(3, 2, 4, {0, 0, 0, 0, 255, 255, 255, 0, 255, 51, 0, 0},
                   {
                       0x01, 0x20, 0, 0,  // bottom: black white blue
                       0x22, 0x10, 0, 0,  // top: blue blue white
                   });
}

TEST(BmpDecoder, ReadsBottomUpRowsWithPadding) {
    const Bitmap b = DecodeBmp(Rgb24());
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.At(0, 1), Rgb(255, 0, 0));
    EXPECT_EQ(b.At(1, 1), Rgb(0, 255, 0));
    EXPECT_EQ(b.At(2, 1), Rgb(0, 0, 255));
    EXPECT_EQ(b.At(0, 0), Rgb(3, 2, 1));
    EXPECT_EQ(b.At(2, 0), Rgb(9, 8, 7));
}

// The stored bytes stay as they are and only the sign changes, so the red, green and blue row that
// was the bottom one must now be row 0.
TEST(BmpDecoder, NegativeHeightMeansTopDown) {
    Bytes data = Rgb24();
    Put32(data, 22, static_cast<std::uint32_t>(-2));
    const Bitmap b = DecodeBmp(data);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.At(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(b.At(2, 1), Rgb(9, 8, 7));
}

TEST(BmpDecoder, ReadsPalettedPixels) {
    // Two pixels share a byte, the high half first: 0x01 0x20 reads as indices 0, 1, 2 and an
    // unused half.
    const Bitmap four = DecodeBmp(Indexed4());
    EXPECT_EQ(four.At(0, 1), Rgb(0, 0, 0));
    EXPECT_EQ(four.At(1, 1), Rgb(255, 255, 255));
    EXPECT_EQ(four.At(2, 1), Rgb(0, 51, 255));
    EXPECT_EQ(four.At(2, 0), Rgb(255, 255, 255));

    // Here an index takes a whole byte, and two bytes of padding fill the row. The first pixel has
    // index 1, whose stored bytes 1, 2, 3 are blue, green, red, hence Rgb(3, 2, 1).
    const Bitmap eight = DecodeBmp(MakeBmp(2, 1, 8, {9, 8, 7, 0, 1, 2, 3, 0}, {1, 0, 0, 0}));
    EXPECT_EQ(eight.At(0, 0), Rgb(3, 2, 1));
    EXPECT_EQ(eight.At(1, 0), Rgb(7, 8, 9));
}

TEST(BmpDecoder, AcceptsLaterHeaderVersions) {
    // A BITMAPV5HEADER is 124 bytes; the pixels simply start later.
    Bytes data = Rgb24();
    // The 84 extra bytes go between the old header and the pixels, so the pixel offset and the
    // header size must both be raised. The file size field keeps the old 78 although the data is
    // now 162 bytes long, and the picture must still decode.
    data.insert(data.begin() + 54, 124 - 40, 0);
    Put32(data, 10, 14 + 124);
    Put32(data, 14, 124);
    EXPECT_EQ(DecodeBmp(data), DecodeBmp(Rgb24()));
}

struct Malformed {
    const char* name;
    Bytes data;
};

// Takes the bytes by value, so the fixture passed in stays intact for the next case.
Bytes With32(Bytes b, std::size_t at, std::uint32_t v) {
    Put32(b, at, v);
    return b;
}
Bytes With16(Bytes b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v);
    return b;
}
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

TEST(BmpDecoder, RejectsMalformedInput) {
    const Bytes good = Rgb24();
    // Each case spoils a sound file. A height of 0x80000000 has no positive counterpart in 32
    // bits. 17 palette entries are more than 4 bits can index. Cutting Indexed4 to 60 bytes leaves
    // 6 of its 12 palette bytes, with the pixel offset moved to the new end. Declaring 2 entries
    // puts index 2, which the pixels use, outside the palette.
    const Malformed cases[] = {
        {"empty", {}},
        {"magic only", {'B', 'M'}},
        {"bad magic", With16(good, 0, 'P' | ('K' << 8))},
        {"truncated header", Cut(good, 30)},
        {"core header", With32(good, 14, 12)},
        {"header larger than file", With32(good, 14, 0xFFFFFFFF)},
        {"zero width", With32(good, 18, 0)},
        {"negative width", With32(good, 18, static_cast<std::uint32_t>(-3))},
        {"zero height", With32(good, 22, 0)},
        {"most negative height", With32(good, 22, 0x80000000)},
        {"absurd width", With32(good, 18, 100000)},
        {"absurd height", With32(good, 22, 0x7FFFFFFF)},
        {"two planes", With16(good, 26, 2)},
        {"16 bits", With16(good, 28, 16)},
        {"RLE", With32(good, 30, 1)},
        {"pixel offset past end", With32(good, 10, 0xFFFFFFFF)},
        {"pixel offset inside header", With32(good, 10, 20)},
        {"one pixel byte missing", Cut(good, good.size() - 1)},
        {"palette larger than bit depth", With32(Indexed4(), 46, 17)},
        {"palette past end", With32(Cut(Indexed4(), 60), 10, 60)},
        {"index outside palette", With32(Indexed4(), 46, 2)},
    };
    for (const Malformed& c : cases) {
        EXPECT_THROW(DecodeBmp(c.data), ImageError) << c.name;
    }
}

// Every header byte set to edge values: each result is a picture or an
// ImageError, never a crash or an out-of-bounds read (run under ASan).
TEST(BmpDecoder, SurvivesEveryHeaderByteChanged) {
    for (const Bytes& original : {Rgb24(), Indexed4()}) {
        // Byte 28 is the low byte of the bit depth; at 4 bits the 12 palette bytes are changed as
        // well.
        const std::size_t headerEnd = 14 + 40 + (original[28] == 4 ? 12 : 0);
        for (std::size_t at = 0; at < headerEnd; ++at) {
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes data = original;
                data[at] = value;
                try {
                    const Bitmap b = DecodeBmp(data);
                    // More pixels than the file has bytes would mean that a changed width or
                    // height was believed without data behind it.
                    EXPECT_LE(static_cast<std::size_t>(b.Width()) * b.Height(), data.size()) << at;
                } catch (const ImageError&) {
                }
            }
        }
    }
}

TEST(BmpDecoder, MessageNamesTheFault) {
    try {
        // One byte short of 78, so the headers are sound and only the last row's padding is
        // incomplete.
        DecodeBmp(Cut(Rgb24(), Rgb24().size() - 1));
        FAIL() << "decoded a truncated picture";
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()), "the picture is not a valid BMP: the pixel data is truncated");
    }
}

}  // namespace
