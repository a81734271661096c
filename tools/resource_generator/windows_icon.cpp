#include "windows_icon.h"

#include <stdexcept>

#include <png.h>

#include "bmp_parts.h"

namespace generator {
namespace {

struct Entry {
    int size = 0;
    int bitsPerPixel = 0;
    int colours = 0;  // 0 for more than 255
    Bytes data;
};

Entry Classic(const IndexedImage& image) {
    Entry entry{image.width, 4, 16, {}};
    const std::uint32_t xorSize = Stride(image.width, 4) * static_cast<std::uint32_t>(image.height);
    const std::uint32_t andSize = Stride(image.width, 1) * static_cast<std::uint32_t>(image.height);
    PutInfoHeader(entry.data, image.width, image.height * 2, 4, xorSize + andSize, 0);
    PutPalette(entry.data, image);
    PutNibbleRows(entry.data, image);
    entry.data.insert(entry.data.end(), andSize, 0);  // every pixel opaque
    return entry;
}

// Bottom-up BGRA rows, then an AND mask that marks the fully transparent
// pixels for displays without alpha.
Entry Bitmap32(const RgbaImage& image) {
    Entry entry{image.size, 32, 0, {}};
    const int size = image.size;
    const std::uint32_t maskStride = Stride(size, 1);
    const auto xorSize = static_cast<std::uint32_t>(size * size * 4);
    const std::uint32_t andSize = maskStride * static_cast<std::uint32_t>(size);
    PutInfoHeader(entry.data, size, size * 2, 32, xorSize + andSize, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) Put32(entry.data, image.pixels[static_cast<std::size_t>(y) * size + x]);
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if ((image.pixels[static_cast<std::size_t>(y) * size + x] >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
        entry.data.insert(entry.data.end(), row.begin(), row.end());
    }
    return entry;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Entry Png(const RgbaImage& image) {
    Entry entry{image.size, 32, 0, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        throw std::runtime_error("cannot encode the icon's PNG image");
    }
    png_set_write_fn(png, &entry.data, AppendBytes, nullptr);
    const auto size = static_cast<png_uint_32>(image.size);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.size + x];
            row[static_cast<std::size_t>(x) * 4] = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(x) * 4 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(x) * 4 + 2] = static_cast<png_byte>(p);
            row[static_cast<std::size_t>(x) * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return entry;
}

}  // namespace

void WriteWindowsIcon(const std::string& path, const IndexedImage& classic, const std::vector<RgbaImage>& images) {
    std::vector<Entry> entries{Classic(classic)};
    for (const RgbaImage& image : images) entries.push_back(image.size >= 256 ? Png(image) : Bitmap32(image));

    Bytes out;
    Put16(out, 0);  // ICONDIR: reserved, type icon, count
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const Entry& entry : entries) {
        // ICONDIRENTRY; a size of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(entry.size & 0xFF));
        out.push_back(static_cast<std::uint8_t>(entry.size & 0xFF));
        out.push_back(static_cast<std::uint8_t>(entry.colours));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<std::uint32_t>(entry.bitsPerPixel));
        Put32(out, static_cast<std::uint32_t>(entry.data.size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const Entry& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
    Save(path, out);
}

}  // namespace generator
