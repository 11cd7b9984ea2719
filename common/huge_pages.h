// Asks the kernel to back a large block with huge pages where it can
// (Linux's transparent huge pages in their "madvise" mode), so that the
// first writes to a block of tens of megabytes take a few faults rather
// than one per 4 KiB page. Only the block's whole 2 MiB pages are advised;
// nothing changes where the kernel declines, and elsewhere it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

inline void prefer_huge_pages(void* block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page = std::uintptr_t{1} << 21;
    if (block == nullptr || bytes < 2 * page) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
