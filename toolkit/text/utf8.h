#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Malformed sequences become U+FFFD rather than failing: text is only shown.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace toolkit
