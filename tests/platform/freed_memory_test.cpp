// Before the long wait the program hands back what the start-up freed: the
// heap's free pages, and the pages of its own code and read-only data (and of
// a library loaded on demand that stays mapped once let go), which come back
// from the page cache only where the wait uses them again. What it wrote is
// never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/freed_memory.h"
#include "platform/posix/dynamic_library.h"
#include "tests/support/page_table.h"

namespace {

using testing_support::kTablePage;
using testing_support::kTablePages;

// Read-only data of the executable that only the start of the test reads,
// like the embedded pictures once decoded.
alignas(kTablePage) constexpr testing_support::PageTable kTable = testing_support::MakePageTable();

long written = 0;

// How many of the table's middle pages are mapped into the process now
// (/proc/self/pagemap: bit 63 of each page's entry). The edges are left out:
// a fault just outside the table may map its neighbours with it.
// The path lives in written data: a string constant would sit in read-only
// data beside the table, and reading it would map back the pages of its
// whole folio (the kernel may map up to 256 KiB of file at one fault).
char pagemapPath[] = "/proc/self/pagemap";

int ResidentMiddlePages(const std::uint64_t* table = kTable.data()) {
    const int pagemap = open(pagemapPath, O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return -1;
    int resident = 0;
    const auto first = reinterpret_cast<std::uintptr_t>(table) / kTablePage;
    for (std::size_t page = 32; page < kTablePages - 32; ++page) {
        std::uint64_t entry = 0;
        if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>((first + page) * sizeof entry)) == sizeof entry &&
            (entry >> 63) != 0)
            ++resident;
    }
    close(pagemap);
    return resident;
}

std::uint64_t Sum(const volatile std::uint64_t* table) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kTable.size(); ++i) sum += table[i];
    return sum;
}

TEST(FreedMemory, ReadOnlyPagesOfTheProgramLeaveTheResidentSetAndComeBackIntact) {
    written = 12345;
    const std::uint64_t sum = Sum(kTable.data());
    ASSERT_EQ(ResidentMiddlePages(), static_cast<int>(kTablePages - 64));

    platform::ReleaseFreedMemory();
    EXPECT_EQ(ResidentMiddlePages(), 0);

    EXPECT_EQ(Sum(kTable.data()), sum) << "the pages came back from the file as they were";
    EXPECT_EQ(written, 12345) << "written data stays";
}

// Built with a table like kTable and linked NODELETE (tests/support/kept_library.cpp).
char keptLibrary[] = VESPRA_KEPT_LIBRARY;

TEST(FreedMemory, ALibraryThatStaysMappedOnceLetGoLeavesTheResidentSetButNotWhileHeld) {
    using Table = const std::uint64_t* ();
    const std::uint64_t* table = nullptr;
    std::uint64_t sum = 0;
    {
        const platform::DynamicLibrary library(keptLibrary);
        table = library.Function<Table>("vespra_kept_table")();
        sum = Sum(table);
        platform::ReleaseFreedMemory();
        EXPECT_EQ(ResidentMiddlePages(table), static_cast<int>(kTablePages - 64)) << "held, it stays";
    }
    ASSERT_EQ(ResidentMiddlePages(table), static_cast<int>(kTablePages - 64)) << "NODELETE keeps it mapped";

    platform::ReleaseFreedMemory();
    EXPECT_EQ(ResidentMiddlePages(table), 0);

    const platform::DynamicLibrary again(keptLibrary);
    EXPECT_EQ(again.Function<Table>("vespra_kept_table")(), table);
    EXPECT_EQ(Sum(table), sum) << "the pages came back from the file as they were";
}

}  // namespace
