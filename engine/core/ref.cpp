#include "engine/core/ref.h"

namespace warren {

namespace {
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
Table& table() {
    static Table t;
    return t;
}
}  // namespace

Handled::Handled() {
    Table& t = table();
    uint32_t i;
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
Handled* resolve(uint32_t index, uint32_t generation) {
    const Table& t = table();
    if (index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[index];
    return s.generation == generation ? s.ptr : nullptr;
}
size_t live_count() { return table().live; }
}  // namespace handles

}  // namespace warren
