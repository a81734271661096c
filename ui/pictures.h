#pragma once

#include <stdexcept>
#include <string_view>

#include "toolkit/graphics/bitmap.h"

namespace ui {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture embedded in the program, by file name ("close_lit.bmp"). Throws
// LayoutError naming the picture when it is missing or does not decode.
toolkit::Bitmap LoadPicture(std::string_view name);

}  // namespace ui
