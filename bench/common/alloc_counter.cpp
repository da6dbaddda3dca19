// The counting allocator. Every entry point counts once and hands the work to
// glibc's own allocator (the __libc_ names), so memory from either side may
// be freed by the other; operator new and delete go through malloc and free.

#include "bench/common/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Constant-initialised, so it is ready before any dynamic initialiser in the program allocates.
std::atomic<long> g_allocations{0};

// Must not allocate, since malloc itself calls it. Relaxed order is enough: only the total
// matters, and no other memory is published through it.
void count() { g_allocations.fetch_add(1, std::memory_order_relaxed); }

// Counts here because __libc_memalign bypasses the malloc below; callers must not count again.
void* aligned(size_t alignment, size_t n) {
    count();
    return __libc_memalign(alignment, n);
}

// Has no count() of its own, as std::malloc lands in the counting malloc below. Zero bytes become
// 1 because malloc(0) may return null, which would be thrown as a failure.
void* new_or_throw(size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* new_aligned_or_throw(size_t n, std::align_val_t a) {
    if (void* p = aligned(static_cast<size_t>(a), n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace warren::bench {
long allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace warren::bench

extern "C" {

void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}

void* calloc(size_t count_of, size_t n) {
    count();
    return __libc_calloc(count_of, n);
}

// One call is one count, even when the block is resized in place. As in the other entry points,
// the count comes before the request, so a failed one counts too.
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}

void* aligned_alloc(size_t alignment, size_t n) { return aligned(alignment, n); }

void* memalign(size_t alignment, size_t n) { return aligned(alignment, n); }

void* valloc(size_t n) { return aligned(static_cast<size_t>(sysconf(_SC_PAGESIZE)), n); }

int posix_memalign(void** out, size_t alignment, size_t n) {
    // With 8-byte pointers, 4 fails the first test (4 % 8 = 4), and 24 passes it but fails the
    // second (24 & 23 = 16). A rejected call is not counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = aligned(alignment, n);
    // The error is the return value, and *out keeps its old value.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

void* operator new(std::size_t n) { return new_or_throw(n); }
void* operator new[](std::size_t n) { return new_or_throw(n); }
// Calls malloc directly rather than new_or_throw: an exception leaving a noexcept function would
// end the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) { return new_aligned_or_throw(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return new_aligned_or_throw(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned(static_cast<size_t>(a), n ? n : 1);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned(static_cast<size_t>(a), n ? n : 1);
}

// One free serves every form below, because glibc's free takes malloc and memalign blocks alike;
// size and alignment are ignored, and null does nothing.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
