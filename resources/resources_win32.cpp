// The pictures on Windows: RCDATA resources of the running executable, named
// by their file names in upper case (resources/CMakeLists.txt writes them).
#include "resources/resources.h"

#include <algorithm>
#include <string>

#include <windows.h>

namespace resources {

std::span<const std::uint8_t> Find(std::string_view name) {
    // Windows compares resource names ignoring case and reads "#12" as the
    // number 12; the pictures' names are lower case, so anything else is no
    // picture's name. A zero would cut the name short.
    const bool pictureName = !name.empty() && name.front() != '#' &&
                             std::none_of(name.begin(), name.end(), [](char c) { return c == '\0' || (c >= 'A' && c <= 'Z'); });
    if (!pictureName) return {};
    const std::string key(name);
    HRSRC info = FindResourceA(nullptr, key.c_str(), RT_RCDATA);
    if (info == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    // Resources stay mapped for as long as the executable runs.
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, info)};
}

}  // namespace resources
