// Read-only data of many whole pages, every byte other than zero, so that a
// page lost instead of dropped from the resident set would show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace testing_support {

constexpr std::size_t kTablePage = 4096;
constexpr std::size_t kTablePages = 96;

using PageTable = std::array<std::uint64_t, kTablePage * kTablePages / sizeof(std::uint64_t)>;

constexpr PageTable MakePageTable() {
    PageTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = i * 0x9E3779B97F4A7C15ull | 1;
    return table;
}

}  // namespace testing_support
