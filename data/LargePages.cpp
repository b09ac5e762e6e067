/*
 * Places big blocks on 2 MB boundaries and, on Linux, asks for large pages behind them. allocate()
 * calls advise() for blocks of at least kSize, and release() frees what allocate() returned.
 */
#include "LargePages.h"

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace LargePages {

qsizetype advise(void *start, qsizetype bytes)
{
    const quintptr mask = quintptr(kSize) - 1;
    // The start rounds up and the end down: 6 MB starting at 1 MB gives the range 2 MB to 6 MB,
    // and the answer is 1 MB.
    const quintptr from = (quintptr(start) + mask) & ~mask;
    const quintptr to = (quintptr(start) + quintptr(bytes)) & ~mask;
    if (to <= from)
        return 0;
#ifdef Q_OS_LINUX
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
    return qsizetype(from - quintptr(start));
}

void *allocate(qsizetype bytes)
{
    // a large page's alignment only where a block holds one; a cache line's otherwise
    const size_t align = bytes >= kSize ? size_t(kSize) : 64;
    // The size is rounded up to a multiple of the alignment: 100 bytes become 128, and 0 becomes
    // 64.
    void *p = std::aligned_alloc(align, (size_t(std::max<qsizetype>(bytes, 1)) + align - 1) & ~(align - 1));
    if (p && bytes >= kSize)
        advise(p, bytes);
    return p;
}

void populate(void *start, qsizetype bytes)
{
    if (bytes <= 0)
        return;
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const quintptr page = 4096;
    const quintptr from = (quintptr(start) + page - 1) & ~(page - 1);
    const quintptr to = (quintptr(start) + quintptr(bytes)) & ~(page - 1);
    if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    // a system without that advice: a write to each page does it
    volatile char *p = static_cast<char *>(start);
    // This overwrites a byte in each page, so populate() must run before the block is filled.
    for (qsizetype i = 0; i < bytes; i += 4096)
        p[i] = 0;
}

void release(void *p) noexcept
{
    std::free(p);
}

} // namespace LargePages
