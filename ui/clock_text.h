#pragma once

#include <cstdint>
#include <string>

namespace ui {

// HH:MM:SS, two digits a field for 0 to 359999. Outside that range the same
// zero-fill rules apply to the text built so far, so 360000 gives "100:0:00"
// and -61 gives "00:-1:-1".
std::string FormatClock(std::int32_t seconds);

}  // namespace ui
