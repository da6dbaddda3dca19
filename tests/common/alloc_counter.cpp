// The counting operator new and its matching deletes: every form of new counts
// once and takes its memory from malloc (or aligned_alloc), every delete gives
// it back to free.

#include "tests/common/alloc_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Atomic because several threads may allocate at once, and constant-initialized, so allocations
// made by the constructors of other globals are counted too.
std::atomic<long> g_allocations{0};

// Returns null on failure and leaves the reaction to the caller; a failed attempt is counted as
// well. An align of 0 means that no special alignment was asked for.
void* counted(std::size_t n, std::size_t align = 0) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the callers would take for a lack of memory.
    if (n == 0) n = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(n);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 100 bytes
    // at 64 become 128.
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}

// The plain forms of new may not return null, so failure has to become an exception here.
void* counted_or_throw(std::size_t n, std::size_t align = 0) {
    if (void* p = counted(n, align)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace warren::test {
long allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace warren::test

void* operator new(std::size_t n) { return counted_or_throw(n); }
void* operator new[](std::size_t n) { return counted_or_throw(n); }
// The nothrow forms hand the null straight to the caller.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted(n, static_cast<std::size_t>(a));
}

// Memory from malloc and from aligned_alloc both goes back through free, so the deletes can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The language calls the nothrow deletes when a constructor throws inside a nothrow new
// expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
