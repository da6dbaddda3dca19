/*
 * Each thread keeps one list of free blocks per size class; give() pushes a block on the front and
 * take() pops it, so the block freed last is reused first. No locks are needed, and a block freed
 * on another thread joins that thread's lists.
 */
#include "engine/core/block_pool.h"

#include <new>

namespace warren::block_pool {

namespace {

// Has no destructor, so it stays readable after the pool is destroyed, when later thread-local
// destructors may still free blocks.
thread_local bool t_pool_gone = false;

// A freed block's first bytes link it to the next free one.
class Pool {
public:
    static constexpr std::size_t k_step = 64, k_classes = 64;
    ~Pool() {
        t_pool_gone = true;
        for (Block* head : free_)
            while (head) {
                Block* next = head->next;
                ::operator delete(head);
                head = next;
            }
    }
    // Rounds up: 64 bytes give class 1, 65 give class 2. The largest pooled size is 4032, class
    // 63.
    static std::size_t class_of(std::size_t size) { return (size + k_step - 1) / k_step; }
    void* take(std::size_t size) {
        const std::size_t c = class_of(size);
        if (c >= k_classes) return ::operator new(size);
        if (Block* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        // Allocates the whole class size, so a block made for 65 bytes has 128 and can later serve
        // 100.
        return ::operator new(c * k_step);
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
    Block* free_[k_classes] = {};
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
    if (!k_pooled || t_pool_gone)
        ::operator delete(block);
    else
        pool().give(block, size);
}

}  // namespace warren::block_pool
