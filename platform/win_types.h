// The few Windows scalar types the program's platform calls are spelled in.
#pragma once

namespace platform {

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

}  // namespace platform
