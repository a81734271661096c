/*
 * Tests DecodeJpeg on a greyscale picture compressed here with libjpeg and on damaged copies of
 * the embedded background. Broken input must end in an ImageError with a one-line message and
 * leave nothing on stderr, where libjpeg prints by default. The damaged copies cover both the
 * headers and the compressed scan.
 */
#include "toolkit/image/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "resources/resources.h"

namespace {

using toolkit::DecodeJpeg;
using toolkit::ImageError;
using Bytes = std::vector<std::uint8_t>;

Bytes Background() {
    const auto data = resources::Find("background.jpg");
    return Bytes(data.begin(), data.end());
}

// A small greyscale JPEG with a left-to-right ramp.
Bytes GreyJpeg(int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, because creation
    // already reports through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Given a null buffer, libjpeg allocates one itself. Pointer and size are final only after
    // jpeg_finish_compress, and the caller must free the memory, which happens once the bytes are
    // copied out.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the color space set above and would overwrite a quality chosen
    // earlier, so the order matters.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    // Runs from 0 to 255; at width 16 each step is 17. The width must be at least 2, or this
    // divides by zero.
    for (int x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(x * 255 / (width - 1));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The frame header's height and width, big-endian after the 0xFFC0 marker.
Bytes WithFrameSize(Bytes data, unsigned height, unsigned width) {
    // After the marker come two length bytes and one precision byte, so the height starts at i +
    // 5. 65000 is stored as FD E8.
    for (std::size_t i = 0; i + 8 < data.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = static_cast<std::uint8_t>(height >> 8);
            data[i + 6] = static_cast<std::uint8_t>(height);
            data[i + 7] = static_cast<std::uint8_t>(width >> 8);
            data[i + 8] = static_cast<std::uint8_t>(width);
            return data;
        }
    }
    ADD_FAILURE() << "no baseline frame header";
    return data;
}

TEST(JpegDecoder, ExpandsGreyscaleToRgb) {
    const toolkit::Bitmap b = DecodeJpeg(GreyJpeg(16, 8));
    ASSERT_EQ(b.Width(), 16);
    ASSERT_EQ(b.Height(), 8);
    const toolkit::Pixel right = b.At(15, 4);
    EXPECT_EQ(toolkit::RedOf(right), toolkit::GreenOf(right));
    EXPECT_EQ(toolkit::GreenOf(right), toolkit::BlueOf(right));
    // The compression is lossy, so the ends of the ramp are only required to be near 255 and 0.
    EXPECT_GT(toolkit::RedOf(right), 240u);
    EXPECT_LT(toolkit::RedOf(b.At(0, 4)), 16u);
}

struct Malformed {
    const char* name;
    Bytes data;
};

TEST(JpegDecoder, RejectsBrokenInputQuietly) {
    const Bytes good = Background();
    ASSERT_FALSE(good.empty());
    Bytes flipped = good;
    // XOR with a nonzero value changes every one of the 64 bytes. libjpeg by itself only warns
    // about damaged or missing scan data and carries on, so these cases show that the decoder
    // turns such warnings into errors.
    for (std::size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
    const auto bmp = resources::Find("close_normal.bmp");
    const Malformed cases[] = {
        {"empty", {}},
        {"not a JPEG", Bytes(bmp.begin(), bmp.end())},
        {"start marker only", {0xFF, 0xD8}},
        {"cut inside the headers", Bytes(good.begin(), good.begin() + 200)},
        {"cut inside the scan", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"end marker missing", Bytes(good.begin(), good.end() - 2)},
        {"scan data damaged", flipped},
        {"zero height", WithFrameSize(good, 0, 250)},
        {"absurd size", WithFrameSize(good, 65000, 65000)},
    };
    for (const Malformed& c : cases) {
        // Each capture must be ended before the next begins. ADD_FAILURE does not leave the loop
        // body, so GetCapturedStderr is reached even when a case wrongly decodes.
        testing::internal::CaptureStderr();
        try {
            DecodeJpeg(c.data);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const ImageError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix.
            EXPECT_EQ(message.rfind("the background picture is not a valid JPEG: ", 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

}  // namespace
