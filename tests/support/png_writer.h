#pragma once

#include <string>

#include "toolkit/graphics/bitmap.h"

namespace testing_support {

// Writes `bitmap` as an RGB PNG; throws std::runtime_error on failure.
void WritePng(const toolkit::Bitmap& bitmap, const std::string& path);

}  // namespace testing_support
