/*
 * Assembles a multi-size Windows icon in memory and saves it in one go. The palette image passed
 * in becomes the first entry, and a fresh drawing for each listed size follows, as a 32-bit bitmap
 * or, from 256 pixels up, as PNG data. Every entry's bytes are built before the directory is
 * written, because the directory records their lengths and offsets.
 */
#include "windows_icon.h"

#include "bmp_parts.h"
#include "desktop_icons.h"
#include "icon_drawing.h"

namespace generator {
namespace {

// Every size Windows asks for from 96 to 192 dpi: small icons of 16, 20, 24
// and 32 pixels, large ones of 32, 40, 48 and 64, and 256 for Explorer's views.
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// One image of the icon, with the values its directory record needs. The single size stands for
// both width and height, so images must be square.
struct Entry {
    int size = 0;
    int bitsPerPixel = 0;
    int colors = 0;  // 0 for more than 255
    Bytes data;
};

Entry Classic(const IndexedImage& image) {
    Entry entry{image.width, 4, 16, {}};
    // For a 32 x 32 image the colour rows take 16 * 32 = 512 bytes and the mask 4 * 32 = 128.
    const std::uint32_t xorSize = Stride(image.width, 4) * static_cast<std::uint32_t>(image.height);
    const std::uint32_t andSize = Stride(image.width, 1) * static_cast<std::uint32_t>(image.height);
    // A colour count of 0 means the full 16 that 4 bits allow, which is what PutPalette writes.
    PutInfoHeader(entry.data, image.width, image.height * 2, 4, xorSize + andSize, 0);
    PutPalette(entry.data, image);
    PutNibbleRows(entry.data, image);
    entry.data.insert(entry.data.end(), andSize, 0);  // every pixel opaque
    return entry;
}

// Bottom-up BGRA rows, then an AND mask that marks the fully transparent
// pixels for displays without alpha.
Entry Bitmap32(const std::vector<Rgba>& pixels, int size) {
    Entry entry{size, 32, 0, {}};
    // Mask rows are padded to 4 bytes too: 20 pixels take 4 bytes, 40 take 8.
    const std::uint32_t maskStride = Stride(size, 1);
    const auto xorSize = static_cast<std::uint32_t>(size * size * 4);
    const std::uint32_t andSize = maskStride * static_cast<std::uint32_t>(size);
    PutInfoHeader(entry.data, size, size * 2, 32, xorSize + andSize, 0);
    // At 4 bytes a pixel each row already ends on a 4-byte boundary, so no padding is added.
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y) * size + x];
            entry.data.insert(entry.data.end(), {p.b, p.g, p.r, p.a});
        }
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in row[1].
        for (int x = 0; x < size; ++x)
            if (pixels[static_cast<std::size_t>(y) * size + x].a == 0) row[x / 8] |= 0x80 >> (x % 8);
        entry.data.insert(entry.data.end(), row.begin(), row.end());
    }
    return entry;
}

}  // namespace

void WriteWindowsIcon(const std::string& path, const IndexedImage& icon) {
    std::vector<Entry> entries{Classic(icon)};
    for (int size : kSizes) {
        const std::vector<Rgba> pixels = DrawIconShapesAt(size);
        // The PNG bytes go in as they are, without a bitmap header or an AND mask.
        entries.push_back(size >= 256 ? Entry{size, 32, 0, PngOf(pixels, size)} : Bitmap32(pixels, size));
    }

    Bytes out;
    Put16(out, 0);  // ICONDIR: reserved, type icon, count
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    // Offsets count from the start of the file, past the 6-byte header and 16 bytes for each
    // record: nine entries put the first image at 150.
    auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const Entry& entry : entries) {
        // ICONDIRENTRY; a size of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(entry.size & 0xFF));
        out.push_back(static_cast<std::uint8_t>(entry.size & 0xFF));
        out.push_back(static_cast<std::uint8_t>(entry.colors));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<std::uint32_t>(entry.bitsPerPixel));
        Put32(out, static_cast<std::uint32_t>(entry.data.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    // The images must follow in the same order as their records, since the offsets were summed in
    // that order.
    for (const Entry& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
    Save(path, out);
}

}  // namespace generator
