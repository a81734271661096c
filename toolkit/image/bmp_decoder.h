// Windows BMP decoding for the button pictures and the icon. Written for
// untrusted bytes: every size and offset is checked, anything malformed
// throws ImageError.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/graphics/bitmap.h"
#include "toolkit/image/image_error.h"

namespace toolkit {

// BITMAPINFOHEADER or a later header, uncompressed (BI_RGB), 24 bits per
// pixel or 4/8 bits with a palette, bottom-up or top-down, up to 4096 x 4096.
Bitmap DecodeBmp(std::span<const std::uint8_t> data);

}  // namespace toolkit
