// Integer text: the one conversion of a field or file text to a signed
// 32-bit number. Leading spaces, then decimal digits with an optional sign,
// or "$", "x", "X", "0x", "0X" and up to eight hexadecimal digits taken as a
// 32-bit pattern; nothing else, nothing after.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/errors.h"

namespace storage {

// The value of `text`, or nothing when it is not integer text.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The value of `text`; throws ConvertError "'<text>' is not a valid integer
// value" when it is not integer text.
std::int32_t StrToInt(std::string_view text);

}  // namespace storage
