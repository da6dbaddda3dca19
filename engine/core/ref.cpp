/*
 * Gives each Handled object a table slot for its lifetime. Freed slots go on a list threaded
 * through next_free, and the latest one freed is reused first, under its new generation.
 */
#include "engine/core/ref.h"

namespace warren {

using handles::detail::Slot;
using handles::detail::Table;
using handles::detail::table;

Handled::Handled() {
    Table& t = table();
    uint32_t i;
    // Slot 0 is never handed out, so index 0 can mark the end of the free list.
    if (t.free_head != 0) {
        i = t.free_head;
        t.free_head = t.slots[i].next_free;
    } else {
        i = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[i].ptr = this;
    index_ = i;
    generation_ = t.slots[i].generation;
    ++t.live;
}

Handled::~Handled() {
    Table& t = table();
    Slot& s = t.slots[index_];
    s.ptr = nullptr;
    // Generation 0 is never handed out, so a zeroed Ref never matches.
    if (++s.generation == 0) s.generation = 1;
    s.next_free = t.free_head;
    t.free_head = index_;
    --t.live;
}

namespace handles {
size_t live_count() { return table().live; }
}  // namespace handles

}  // namespace warren
