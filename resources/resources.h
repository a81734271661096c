// The program's pictures, embedded into the executable so it runs from any
// directory: the background JPEG, the fourteen button BMPs and the icon.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// The bytes of the file called `name` ("background.jpg", "close_lit.bmp"),
// or an empty span when there is no such resource.
std::span<const std::uint8_t> Find(std::string_view name);

}  // namespace resources
