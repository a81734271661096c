#include "platform/freed_memory.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

// Much of the program's code and read-only data runs once, at the start
// (the layout, the decoders, the caches' checks). Its pages are dropped from
// the resident set: they stay in the page cache, and those the wait runs come
// back at their first use. Only segments that are never written are dropped,
// whole pages of them: nothing of the process's own is lost.
int DropReadOnlySegments(dl_phdr_info* info, std::size_t /*size*/, void* /*data*/) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t from = (info->dlpi_addr + segment.p_vaddr + page - 1) / page * page;
        const std::uintptr_t to = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) / page * page;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    return 1;  // the program itself comes first; the libraries are shared with others
}

}  // namespace

void ReleaseFreedMemory() {
    malloc_trim(0);
    dl_iterate_phdr(DropReadOnlySegments, nullptr);
}

}  // namespace platform
