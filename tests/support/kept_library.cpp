// A library linked NODELETE, as libsystemd is from Debian trixie on: once
// loaded it stays mapped whatever unloads it. Its table is read-only data of
// its own, every byte other than zero.
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kBytes = 96 * 4096;
using Table = std::array<std::uint64_t, kBytes / sizeof(std::uint64_t)>;
constexpr Table MakeTable() {
    Table table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = i * 0x9E3779B97F4A7C15ull | 1;
    return table;
}
alignas(4096) constexpr Table kTable = MakeTable();

}  // namespace

extern "C" const std::uint64_t* vespra_kept_table() { return kTable.data(); }
