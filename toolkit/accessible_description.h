// What a control tells a screen reader of itself. The form adds where it is
// and whether it shows; the application's accessible tree gathers both.
#pragma once

#include <cstddef>
#include <string>

#include "platform/accessibility.h"

namespace toolkit {

struct AccessibleDescription {
    platform::AccessibleRole Role = platform::AccessibleRole::Label;
    std::string Name;
    std::string Text;
    bool Pressable = false;  // its one action is what a click does
    bool Selectable = false;
    bool Selected = false;
    // A change of the name's first characters up to here is announced while
    // the pointer or the keyboard is on it; the rest is read on request.
    std::size_t AnnouncedLength = std::string::npos;
};

}  // namespace toolkit
