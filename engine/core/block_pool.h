#pragma once
// Free blocks kept by size for reuse: things made and freed again and again
// (coroutine frames, scene objects and components) take the storage the last
// one of about their size gave back instead of asking the heap each time.
//
//   static void* operator new(std::size_t n) { return block_pool::take(n); }
//   static void operator delete(void* p, std::size_t n) noexcept { block_pool::give(p, n); }
//
// Sizes go in steps of 64 bytes up to 4 KiB; larger blocks go to the heap as
// they come. A size with no free block takes a slab of them from the heap,
// each slab twice as large as the one before (up to 64 KiB), so a burst of
// new objects asks the heap a few times, not once for each. Each thread
// keeps its own free blocks; slabs stay until the process ends, and a block
// given back after its thread has ended stays where it is. Under the address
// sanitizer every block is its own allocation, so a use after free is still
// caught.

#include <cstddef>
#include <vector>

namespace warren::block_pool {

void* take(std::size_t size);
// `size` is the size it was taken with.
void give(void* block, std::size_t size) noexcept;

// For the lists every scene object has (its components, its children): a
// list of a copied object takes the storage of one freed before it.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};

// A list whose storage comes from the pool: for the list fields of components
// copied again and again (a renderer's materials), which would otherwise ask
// the heap with every copy.
template <class T>
using List = std::vector<T, Allocator<T>>;

}  // namespace warren::block_pool
