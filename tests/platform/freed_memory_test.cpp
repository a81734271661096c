// Before the long wait the program hands back what the start-up freed: the
// heap's free pages, and the pages of its own code and read-only data, which
// come back from the page cache only where the wait uses them again. What it
// wrote is never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "platform/freed_memory.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 96;

// Read-only data of the executable that only the start of the test reads,
// like the embedded pictures once decoded. Every byte differs from zero, so
// a page lost instead of dropped would show.
using Table = std::array<std::uint64_t, kPage * kPages / sizeof(std::uint64_t)>;
constexpr Table MakeTable() {
    Table table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = i * 0x9E3779B97F4A7C15ull | 1;
    return table;
}
alignas(kPage) constexpr Table kTable = MakeTable();

long written = 0;

// How many of the table's middle pages are mapped into the process now
// (/proc/self/pagemap: bit 63 of each page's entry). The edges are left out:
// a fault just outside the table may map its neighbours with it.
// The path lives in written data: a string constant would sit in read-only
// data beside the table, and reading it would map back the pages of its
// whole folio (the kernel may map up to 256 KiB of file at one fault).
char pagemapPath[] = "/proc/self/pagemap";

int ResidentMiddlePages() {
    const int pagemap = open(pagemapPath, O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return -1;
    int resident = 0;
    const auto first = reinterpret_cast<std::uintptr_t>(kTable.data()) / kPage;
    for (std::size_t page = 32; page < kPages - 32; ++page) {
        std::uint64_t entry = 0;
        if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>((first + page) * sizeof entry)) == sizeof entry &&
            (entry >> 63) != 0)
            ++resident;
    }
    close(pagemap);
    return resident;
}

TEST(FreedMemory, ReadOnlyPagesOfTheProgramLeaveTheResidentSetAndComeBackIntact) {
    written = 12345;
    const volatile std::uint64_t* table = kTable.data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kTable.size(); ++i) sum += table[i];
    ASSERT_EQ(ResidentMiddlePages(), static_cast<int>(kPages - 64));

    platform::ReleaseFreedMemory();
    EXPECT_EQ(ResidentMiddlePages(), 0);

    std::uint64_t again = 0;
    for (std::size_t i = 0; i < kTable.size(); ++i) again += table[i];
    EXPECT_EQ(again, sum) << "the pages came back from the file as they were";
    EXPECT_EQ(written, 12345) << "written data stays";
}

}  // namespace
