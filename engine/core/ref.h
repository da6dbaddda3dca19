#pragma once
// Generation-checked handles. Every scene object and component is `Handled`:
// it owns a slot in one handle table. A `Ref<T>` names a slot and the slot's
// generation; when the thing is freed the generation moves on, so every old
// handle compares equal to none from then on, and a reused slot is never
// mistaken for the old thing. Keep Refs across frames, never raw pointers.

#include <cstdint>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace warren {

class Handled {
public:
    Handled();
    virtual ~Handled();
    Handled(const Handled&) = delete;
    Handled& operator=(const Handled&) = delete;

    uint32_t handle_index() const { return index_; }
    uint32_t handle_generation() const { return generation_; }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

namespace handles {
namespace detail {
struct Slot {
    Handled* ptr = nullptr;
    uint32_t generation = 1;
    uint32_t next_free = 0;
};
struct Table {
    std::vector<Slot> slots{Slot{}};  // slot 0 is "none"
    uint32_t free_head = 0;
    size_t live = 0;
};
// Here rather than in ref.cpp so that resolving a handle (every Ref::get) is
// inlined: a bounds check and a compare.
inline Table& table() {
    static Table t;
    return t;
}
}  // namespace detail

// The live object in a slot with that generation, or nullptr.
inline Handled* resolve(uint32_t index, uint32_t generation) {
    const detail::Table& t = detail::table();
    if (index >= t.slots.size()) return nullptr;
    const detail::Slot& s = t.slots[index];
    return s.generation == generation ? s.ptr : nullptr;
}
// Slots in use (for leak checks in tests).
size_t live_count();
}  // namespace handles

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* p) {
        if (p) { index_ = p->handle_index(); generation_ = p->handle_generation(); }
    }
    Ref(const T& r) : Ref(&r) {}
    // A Ref to a derived type converts to a Ref to its base.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Ref(const Ref<U>& o) : index_(o.index_), generation_(o.generation_) {}

    // The thing, or nullptr once it has been freed.
    T* get() const {
        if (index_ == 0) return nullptr;
        return static_cast<T*>(handles::resolve(index_, generation_));
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Handles compare by what they name; a freed one equals none.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        const bool a = get() != nullptr, b = o.get() != nullptr;
        if (!a || !b) return a == b;
        return index_ == o.index_;
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void reset() { index_ = generation_ = 0; }

    uint32_t index() const { return index_; }
    uint32_t generation() const { return generation_; }

private:
    template <class U> friend class Ref;
    template <class U, class V> friend Ref<U> ref_cast(const Ref<V>&);
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// A Ref to a base converted to a Ref to a derived type; none when the thing
// is not of that type.
template <class U, class V>
Ref<U> ref_cast(const Ref<V>& r) {
    return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace warren

template <class T>
struct std::hash<warren::Ref<T>> {
    size_t operator()(const warren::Ref<T>& r) const noexcept {
        return std::hash<uint64_t>()((uint64_t(r.index()) << 32) | r.generation());
    }
};
