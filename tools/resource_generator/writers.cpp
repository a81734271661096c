/*
 * Encodes pictures as BMP and JPEG files. The BMP writers build the whole file in a byte buffer
 * out of small helpers for fields, headers, palette and rows, then pass it to Save. Those helpers
 * append at the end of the buffer, so the order of calls is the layout of the file. The JPEG
 * writer instead feeds libjpeg one row at a time and lets it write to an open C file.
 */
#include "writers.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

#include "bmp_parts.h"

namespace generator {

// 96 / 0.0254 metres is 3779.5, rounded to a whole number.
constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 dpi

// Shifting the value out low byte first gives little-endian fields whatever the host's byte order.
// Bits above the lowest 16 are dropped.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Bytes in a row, rounded up to a multiple of 4 as BMP requires. A row of 29 pixels at 24 bits is
// 696 bits, which gives 22 * 4 = 88 bytes: 87 of colour and one of padding.
std::uint32_t Stride(int width, int bitsPerPixel) {
    return (static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// The 14 bytes that open a standalone BMP. Images inside an icon go without them and start at the
// info header.
void PutFileHeader(Bytes& out, std::uint32_t fileSize, std::uint32_t pixelOffset) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, fileSize);
    Put32(out, 0);
    Put32(out, pixelOffset);
}

// BITMAPINFOHEADER; `storedHeight` is doubled for an icon's XOR + AND pair.
void PutInfoHeader(Bytes& out, int width, int storedHeight, int bitsPerPixel,
                   std::uint32_t imageSize, std::uint32_t colors) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    // A positive height tells readers that the bottom row comes first, so the row loops must run
    // from the last row up.
    Put32(out, static_cast<std::uint32_t>(storedHeight));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, colors);
    Put32(out, 0);
}

// Sixteen entries of 4 bytes, blue first and a zero last. WriteBmp4 counts on these 64 bytes for
// its pixel offset.
void PutPalette(Bytes& out, const IndexedImage& image) {
    for (toolkit::Pixel p : image.palette) {
        out.push_back(static_cast<std::uint8_t>(toolkit::BlueOf(p)));
        out.push_back(static_cast<std::uint8_t>(toolkit::GreenOf(p)));
        out.push_back(static_cast<std::uint8_t>(toolkit::RedOf(p)));
        out.push_back(0);
    }
}

// Bottom-up rows, two pixels a byte, high nibble first.
void PutNibbleRows(Bytes& out, const IndexedImage& image) {
    const std::uint32_t stride = Stride(image.width, 4);
    for (int y = image.height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            // The mask keeps an index above 15 from spilling into the other pixel of the byte.
            const std::uint8_t index = image.indices[static_cast<std::size_t>(y) * image.width + x] & 0x0F;
            // Indices 3 and 10 side by side become 0x3A; with an odd width the last low nibble
            // stays 0.
            row[x / 2] |= x % 2 == 0 ? index << 4 : index;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

void Save(const std::string& path, const Bytes& bytes) {
    // Binary mode stops Windows from expanding each 0x0A byte to two. A failed open leaves the
    // stream in a failed state, so the check after the write catches it as well.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteBmp24(const std::string& path, const toolkit::Bitmap& bitmap) {
    const std::uint32_t stride = Stride(bitmap.Width(), 24);
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(bitmap.Height());
    Bytes out;
    // Without a palette the pixels start at 14 + 40 = 54. A 29 x 28 picture has 88 * 28 = 2464
    // bytes of rows, so its file is 2518 bytes long.
    PutFileHeader(out, 54 + imageSize, 54);
    PutInfoHeader(out, bitmap.Width(), bitmap.Height(), 24, imageSize, 0);
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        // The row starts zeroed so that its padding bytes have a fixed value.
        Bytes row(stride, 0);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const toolkit::Pixel p = bitmap.At(x, y);
            row[3 * x] = static_cast<std::uint8_t>(toolkit::BlueOf(p));
            row[3 * x + 1] = static_cast<std::uint8_t>(toolkit::GreenOf(p));
            row[3 * x + 2] = static_cast<std::uint8_t>(toolkit::RedOf(p));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    Save(path, out);
}

void WriteBmp4(const std::string& path, const IndexedImage& image) {
    const std::uint32_t imageSize = Stride(image.width, 4) * static_cast<std::uint32_t>(image.height);
    // File header, info header and palette: 118 bytes before the first pixel.
    const std::uint32_t pixelOffset = 14 + 40 + 16 * 4;
    Bytes out;
    PutFileHeader(out, pixelOffset + imageSize, pixelOffset);
    PutInfoHeader(out, image.width, image.height, 4, imageSize, 16);
    PutPalette(out, image);
    PutNibbleRows(out, image);
    Save(path, out);
}

void WriteJpeg(const std::string& path, const toolkit::Bitmap& bitmap, int quality) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&errors);  // a failure here ends the tool with libjpeg's message
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite quality, sampling, DCT
    // method and density, so those are set only afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // By default libjpeg halves the chroma resolution both ways; factors of 1 give every component
    // a sample for each pixel.
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.dct_method = JDCT_ISLOW;  // exact integer DCT: the same bytes on every CPU
    cinfo.density_unit = 1;
    cinfo.X_density = 96;
    cinfo.Y_density = 96;

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.Width()) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what moves this loop on. The one row
    // buffer is refilled each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const toolkit::Pixel p = bitmap.At(x, y);
            // Red comes first here, the reverse of the BMP rows, to match JCS_RGB.
            row[3 * x] = static_cast<JSAMPLE>(toolkit::RedOf(p));
            row[3 * x + 1] = static_cast<JSAMPLE>(toolkit::GreenOf(p));
            row[3 * x + 2] = static_cast<JSAMPLE>(toolkit::BlueOf(p));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing writes out the remaining data and the end marker, so it must come before the file
    // is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what the C library still buffers, so a full disk may show up only here.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace generator
