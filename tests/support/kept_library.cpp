// A library linked NODELETE, as libsystemd is from Debian trixie on: once
// loaded it stays mapped whatever unloads it. Its table is read-only data of
// its own.
#include "tests/support/page_table.h"

namespace {

alignas(testing_support::kTablePage) constexpr testing_support::PageTable kTable = testing_support::MakePageTable();

}  // namespace

extern "C" const std::uint64_t* vespra_kept_table() { return kTable.data(); }
