// The pieces of the BMP layout that the .bmp and .ico writers share: little-
// endian fields, row strides, the info header, palettes and 4-bit rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers.h"

namespace generator {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t v);
void Put32(Bytes& out, std::uint32_t v);
// Bytes a row of `width` pixels takes, padded to four.
std::uint32_t Stride(int width, int bitsPerPixel);
void PutFileHeader(Bytes& out, std::uint32_t fileSize, std::uint32_t pixelOffset);
// BITMAPINFOHEADER; `storedHeight` is doubled for an icon's XOR + AND pair.
void PutInfoHeader(Bytes& out, int width, int storedHeight, int bitsPerPixel, std::uint32_t imageSize,
                   std::uint32_t colors);
void PutPalette(Bytes& out, const IndexedImage& image);
// Bottom-up rows, two pixels a byte, high nibble first.
void PutNibbleRows(Bytes& out, const IndexedImage& image);
void Save(const std::string& path, const Bytes& bytes);

}  // namespace generator
