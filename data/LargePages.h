#pragma once
#include <QtGlobal>

#include <cstddef>
#include <new>

// Large blocks of memory that a big list fills at once (the rows and texts of a record set) are
// best backed by the system's 2 MB pages: filling fresh memory page by page costs a fault per
// 4 KB, which for a list of a hundred thousand rows is most of its load time.
namespace LargePages {

constexpr qsizetype kSize = qsizetype(2) << 20;

// Asks the system to back the whole large pages inside [start, start + bytes) with large pages
// (advice only: nothing changes where the system has none to give). Answers the bytes before the
// first of them, where a block is best left unused; 0 when the block holds none.
qsizetype advise(void *start, qsizetype bytes);

// Memory of `bytes` for a block that may be large: a large one starts on a large page and is
// advised; nullptr when there is none. Freed with release(), given the same size.
void *allocate(qsizetype bytes);
void release(void *p) noexcept;

// For a container that grows large (the rows of a record set): its storage as above.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U> &) noexcept {}
    T *allocate(std::size_t n)
    {
        void *p = LargePages::allocate(qsizetype(n * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t) noexcept { LargePages::release(p); }
    template <typename U>
    bool operator==(const Allocator<U> &) const noexcept { return true; }
};

} // namespace LargePages
