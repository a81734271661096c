/*
 * Decodes an uncompressed BMP held in memory into a Bitmap. Header fields are read through Bytes
 * and checked first, then the extents of the palette and pixel data, and only then are colors and
 * rows copied. The order matters, since each read relies on the checks before it. A failed check
 * throws ImageError through Fail, so a caller gets a whole picture or none.
 */
#include "toolkit/image/bmp_decoder.h"

#include <string>
#include <vector>

namespace toolkit {
namespace {

constexpr std::int64_t kMaxSide = 4096;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kBiRgb = 0;

[[noreturn]] void Fail(const char* why) {
    throw ImageError(std::string("the picture is not a valid BMP: ") + why);
}

// Little-endian fields at offsets the caller has already bounds-checked.
struct Bytes {
    std::span<const std::uint8_t> Data;

    std::uint32_t U16(std::size_t at) const { return Data[at] | (std::uint32_t{Data[at + 1]} << 8); }
    std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
    // The cast to 32 bits restores the sign before widening: bytes FF FF FF FF give -1, not
    // 4294967295.
    std::int64_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
};

}  // namespace

Bitmap DecodeBmp(std::span<const std::uint8_t> data) {
    const Bytes in{data};
    // All offset arithmetic below is in 64 bits on values no larger than
    // 2^32, so none of it can wrap.
    const std::uint64_t size = data.size();
    if (size < 2 || data[0] != 'B' || data[1] != 'M') Fail("it does not start with \"BM\"");
    // These 54 bytes cover every fixed field read below; the last, colorsUsed, ends at byte 50.
    if (size < kFileHeaderSize + kInfoHeaderSize) Fail("the header is truncated");

    const std::uint64_t pixelOffset = in.U32(10);
    const std::uint64_t headerSize = in.U32(14);
    if (headerSize < kInfoHeaderSize) Fail("only BITMAPINFOHEADER and later headers are supported");
    if (kFileHeaderSize + headerSize > size) Fail("the header is truncated");

    const std::int64_t width = in.I32(18);
    const std::int64_t signedHeight = in.I32(22);
    const std::uint32_t planes = in.U16(26);
    const std::uint32_t bitsPerPixel = in.U16(28);
    const std::uint32_t compression = in.U32(30);
    const std::uint64_t colorsUsed = in.U32(46);

    if (planes != 1) Fail("the plane count is not 1");
    if (compression != kBiRgb) Fail("only uncompressed pictures are supported");
    if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) Fail("only 4, 8 and 24 bits per pixel are supported");
    // A negative height means the rows are stored top-down.
    const bool topDown = signedHeight < 0;
    // Negating in 64 bits keeps even -2^31 representable.
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (width <= 0 || height <= 0) Fail("the width or height is zero or negative");
    if (width > kMaxSide || height > kMaxSide) Fail("the picture is larger than 4096 x 4096");

    const std::uint64_t paletteStart = kFileHeaderSize + headerSize;
    std::uint64_t paletteSize = 0;
    if (bitsPerPixel <= 8) {
        const std::uint64_t maxColors = std::uint64_t{1} << bitsPerPixel;
        // A count of zero stands for the full palette, 16 entries at 4 bits or 256 at 8.
        paletteSize = colorsUsed == 0 ? maxColors : colorsUsed;
        if (paletteSize > maxColors) Fail("the palette is larger than the bit depth allows");
    }
    const std::uint64_t paletteEnd = paletteStart + 4 * paletteSize;
    if (paletteEnd > size) Fail("the palette is truncated");
    if (pixelOffset < paletteEnd) Fail("the pixel data overlaps the header or palette");

    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes for 15 used.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // The offset is compared first, because size - pixelOffset would wrap if it lay past the end.
    if (pixelOffset > size || stride * static_cast<std::uint64_t>(height) > size - pixelOffset) {
        Fail("the pixel data is truncated");
    }

    std::vector<Pixel> palette(paletteSize);
    for (std::uint64_t i = 0; i < paletteSize; ++i) {
        const std::uint8_t* entry = data.data() + paletteStart + 4 * i;  // blue, green, red, unused
        palette[i] = Rgb(entry[2], entry[1], entry[0]);
    }

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    Bitmap out(w, h);
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* src = data.data() + pixelOffset + stride * static_cast<std::uint64_t>(row);
        // Bottom-up files store the lowest row first: with h = 3, file row 0 goes to bitmap row 2.
        Pixel* dst = out.Row(topDown ? row : h - 1 - row);
        for (int x = 0; x < w; ++x) {
            if (bitsPerPixel == 24) {
                const std::uint8_t* p = src + 3 * x;
                dst[x] = Rgb(p[2], p[1], p[0]);
                continue;
            }
            // At 4 bits the high half of a byte is the left pixel: 0x2A gives index 2, then 10.
            const std::uint32_t index = bitsPerPixel == 8 ? src[x]
                                        : (x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
            // A palette may be shorter than the bit depth allows: with 10 entries at 4 bits, index
            // 12 is refused here.
            if (index >= paletteSize) Fail("a pixel refers to a color outside the palette");
            dst[x] = palette[index];
        }
    }
    return out;
}

}  // namespace toolkit
