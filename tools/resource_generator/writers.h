// File formats the generator writes. Every writer produces the same bytes for
// the same picture, so regenerating leaves the committed files unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/graphics/bitmap.h"

namespace generator {

// A 16-color picture: one palette index per pixel, rows top to bottom.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::array<toolkit::Pixel, 16> palette{};
    std::vector<std::uint8_t> indices;
};

void WriteBmp24(const std::string& path, const toolkit::Bitmap& bitmap);
void WriteBmp4(const std::string& path, const IndexedImage& image);
// Baseline JFIF, no chroma subsampling, so flat colors survive closely.
void WriteJpeg(const std::string& path, const toolkit::Bitmap& bitmap, int quality);

}  // namespace generator
