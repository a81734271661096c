// JPEG decoding with libjpeg. Damaged or truncated data, or a libjpeg that
// cannot be loaded, throws ImageError; libjpeg never prints or aborts on our behalf.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/graphics/bitmap.h"
#include "toolkit/image/image_error.h"

namespace toolkit {

// Three-component (YCbCr or RGB) and greyscale pictures up to 4096 x 4096.
Bitmap DecodeJpeg(std::span<const std::uint8_t> data);

}  // namespace toolkit
