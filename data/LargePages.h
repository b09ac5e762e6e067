#pragma once
#include <QtGlobal>

#include <cstddef>
#include <future>
#include <new>
#include <system_error>
#include <type_traits>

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
// advised; nullptr when there is none. Freed with release().
void *allocate(qsizetype bytes);
void release(void *p) noexcept;

// Has the system give memory to the pages of [start, start + bytes) now (zeroed, as a first
// write would), so that writing to them later costs no page fault.
void populate(void *start, qsizetype bytes);

// Runs make() on a thread of its own, to have the next block of a big load ready (its pages
// given memory) while the current one is filled: the system's zeroing of fresh pages is then
// off the reading thread. An empty future when no thread can be started: the caller makes
// the block itself when it needs it. A future left unused waits for make() when dropped.
template <typename Make>
auto ahead(Make make) -> std::future<std::invoke_result_t<Make>>
{
    try {
        return std::async(std::launch::async, std::move(make));
    } catch (const std::system_error &) {
        return {};
    }
}

// The next block of a load: make(populate) makes one. A block of the largest size is taken from
// `ready` when one was made ready there, and the next is then made ready in its place; a smaller
// one is made now.
template <typename Block, typename Make>
Block nextBlock(std::future<Block> &ready, bool largest, Make make)
{
    Block block = largest && ready.valid() ? ready.get() : make(false);
    if (largest)
        ready = ahead([make] { return make(true); });
    return block;
}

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
