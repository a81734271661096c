#pragma once

#include <string>

#include "toolkit/color.h"

namespace toolkit {

// A font as the layout gives it. A negative height is the character height in
// pixels (the em size), a positive one the cell height.
struct Font {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    bool Bold = false;
    TColor Color = clWindowText;
};

}  // namespace toolkit
