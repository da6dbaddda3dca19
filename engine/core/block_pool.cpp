#include "engine/core/block_pool.h"

#include <algorithm>
#include <new>
#include <vector>

namespace warren::block_pool {

namespace {

// Has no destructor, so it stays readable after the pool is destroyed, when later thread-local
// destructors may still free blocks.
thread_local bool t_pool_gone = false;

// A freed block's first bytes link it to the next free one.
class Pool {
public:
    static constexpr std::size_t k_step = 64, k_classes = 64;
    // The slabs stay until the process ends: an object still alive then
    // (one a static holds) lives in one.
    ~Pool() { t_pool_gone = true; }
    static std::size_t class_of(std::size_t size) { return (size + k_step - 1) / k_step; }
    void* take(std::size_t size) {
        const std::size_t c = class_of(size);
        if (c >= k_classes) return ::operator new(size);
        if (!free_[c]) grow(c);
        Block* b = free_[c];
        free_[c] = b->next;
        return b;
    }
    void give(void* p, std::size_t size) {
        const std::size_t c = class_of(size);
        if (c >= k_classes) {
            ::operator delete(p);
            return;
        }
        Block* b = static_cast<Block*>(p);
        b->next = free_[c];
        free_[c] = b;
    }

private:
    struct Block {
        Block* next;
    };
    // An empty class takes a slab of blocks from the heap at once, twice as
    // many as its last slab (up to k_max_slab_bytes), so a burst of new
    // objects (an explosion's fireballs, a bunny's pieces) asks the heap a
    // few times rather than once for each.
    static constexpr std::size_t k_first_slab_blocks = 4, k_max_slab_bytes = 64 * 1024;
    void grow(std::size_t c) {
        const std::size_t block = c * k_step;
        std::size_t n = next_slab_[c] ? next_slab_[c] : k_first_slab_blocks;
        n = std::max<std::size_t>(1, std::min(n, k_max_slab_bytes / block));
        next_slab_[c] = n * 2;
        char* slab = static_cast<char*>(::operator new(n * block));
        // Kept where a leak check finds them reachable.
        static std::vector<void*>* slabs = new std::vector<void*>;
        slabs->push_back(slab);
        for (std::size_t i = n; i-- > 0;) {
            Block* b = reinterpret_cast<Block*>(slab + i * block);
            b->next = free_[c];
            free_[c] = b;
        }
    }
    Block* free_[k_classes] = {};
    std::size_t next_slab_[k_classes] = {};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_pooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool k_pooled = false;
#else
constexpr bool k_pooled = true;
#endif
#else
constexpr bool k_pooled = true;
#endif

Pool& pool() {
    thread_local Pool p;
    return p;
}

}  // namespace

void* take(std::size_t size) {
    if (!k_pooled || t_pool_gone) return ::operator new(size);
    return pool().take(size);
}

void give(void* block, std::size_t size) noexcept {
    if (!k_pooled)
        ::operator delete(block);
    else if (t_pool_gone) {
        // Past the thread's end: a small block is left where it is (in a
        // slab, or, taken after the end, on its own); large ones came from
        // the heap on their own.
        if (Pool::class_of(size) >= Pool::k_classes) ::operator delete(block);
    } else
        pool().give(block, size);
}

}  // namespace warren::block_pool
