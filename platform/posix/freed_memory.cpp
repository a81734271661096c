#include "platform/freed_memory.h"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/dynamic_library.h"

namespace platform {

namespace {

// Text relocations write into segments that are read-only on file: those
// pages are the process's own and must stay.
bool HasTextRelocations(const dl_phdr_info& info) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        if (info.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
             entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
                return true;
    }
    return false;
}

// Much of the program's code and read-only data runs once, at the start
// (the layout, the decoders, the caches' checks). Its pages are dropped from
// the resident set: they stay in the page cache, and those the wait runs come
// back at their first use. Only segments that are never written are dropped,
// whole pages of them: nothing of the process's own is lost. Of the
// libraries, only those loaded on demand that stayed mapped once let go: the
// others are the wait's own, shared with other programs.
int DropReadOnlySegments(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    bool& program = *static_cast<bool*>(data);
    const bool drop = program || (info->dlpi_name != nullptr && LetGo(info->dlpi_name));
    program = false;
    if (!drop || HasTextRelocations(*info)) return 0;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t from = (info->dlpi_addr + segment.p_vaddr + page - 1) / page * page;
        const std::uintptr_t to = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) / page * page;
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
    return 0;
}

}  // namespace

void ReleaseFreedMemory() {
    malloc_trim(0);
    bool program = true;  // the loader lists the program first
    dl_iterate_phdr(DropReadOnlySegments, &program);
}

}  // namespace platform
