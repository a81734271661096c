// A PNG with its image data stored uncompressed (deflate's stored blocks):
// a few lines of our own instead of libpng, so the Windows tests can write
// their pictures too. The files are for a person to look at; size is no matter.
#include "tests/support/png_writer.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace testing_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Table-driven CRC-32 as PNG requires it. The inversion on entry undoes the one on return, so
// passing an earlier result as `crc` continues the sum over further data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG's integers and zlib's checksum have the highest byte first: 0x01020304 is written as 01 02
// 03 04.
void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, std::string_view type, const Bytes& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The length field counts the data alone, while the CRC covers type and data but not the
    // length, so the start is noted after the length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks, each at most 65535 bytes.
Bytes Stored(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t offset = 0;
    // The body runs at least once, so empty input still gets the final block a stream needs. 70000
    // bytes become a block of 65535 with flag 0 and one of 4465 with flag 1.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 0xFFFF);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        // The length is stored low byte first, followed by its complement as a check: 4465 is
        // 0x1171 and gives 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    std::uint32_t a = 1, b = 0;  // Adler-32
    // The checksum covers the raw bytes, not the block headers.
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

}  // namespace

void WritePng(const toolkit::Bitmap& bitmap, const std::string& path) {
    Bytes header;
    PutBigEndian(header, static_cast<std::uint32_t>(bitmap.Width()));
    PutBigEndian(header, static_cast<std::uint32_t>(bitmap.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace

    Bytes raw;
    // Each row takes one filter byte and three bytes per pixel, so a 2 by 2 picture needs 14
    // bytes.
    raw.reserve(static_cast<std::size_t>(bitmap.Height()) * (1 + 3 * static_cast<std::size_t>(bitmap.Width())));
    for (int y = 0; y < bitmap.Height(); ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < bitmap.Width(); ++x) {
            const toolkit::Pixel p = bitmap.At(x, y);
            raw.insert(raw.end(), {static_cast<std::uint8_t>(toolkit::RedOf(p)),
                                   static_cast<std::uint8_t>(toolkit::GreenOf(p)),
                                   static_cast<std::uint8_t>(toolkit::BlueOf(p))});
        }
    }

    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", Stored(raw));
    PutChunk(file, "IEND", {});
    // Binary mode keeps Windows from turning each 0x0A byte into two.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Flushing pushes out buffered bytes, so a failed open or a full disk shows here.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace testing_support
