#include "engine/scene/sequence.h"

#include <cmath>

#include "engine/core/block_pool.h"
#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

namespace {
// Accumulated frame times drift by far less than this; it keeps a wait of
// exactly N frames from slipping to N + 1.
constexpr double k_time_epsilon = 1e-5;
}  // namespace

// Frames come from the block pool: a sequence started every shot reuses
// the frame of the last one that ended.
void* Sequence::promise_type::operator new(std::size_t size) { return block_pool::take(size); }

void Sequence::promise_type::operator delete(void* frame, std::size_t size) noexcept { block_pool::give(frame, size); }

// Returning normally from here takes the coroutine to its final suspension, so resume sees done()
// and frees the slot as for a finished one.
void Sequence::promise_type::unhandled_exception() noexcept {
    Log::error("a timed sequence threw an exception; it ends here");
}

SequenceScheduler::SequenceScheduler() {
    // Room for the sequences a busy level runs at once (every bunny's, the
    // fireballs' timers), so the first of them take no memory mid-frame.
    entries_.reserve(256);
    entries_.push_back(Entry{});  // slot 0 is "none"
}

SequenceScheduler::~SequenceScheduler() {
    for (auto& e : entries_)
        if (e.alive && e.h) e.h.destroy();
}

uint32_t SequenceScheduler::take_slot(Component& owner) {
    uint32_t slot;
    if (free_head_ != 0) {
        slot = free_head_;
        free_head_ = entries_[slot].next_free;
    } else {
        slot = static_cast<uint32_t>(entries_.size());
        entries_.push_back(Entry{});
    }
    Entry& e = entries_[slot];
    e.h = {};
    e.call = nullptr;
    e.owner = &owner;
    e.wait = WaitKind::none;
    e.alive = true;
    e.running = false;
    e.stop_requested = false;
    ++live_;
    ++owner.sequence_count_;
    return slot;
}

SequenceHandle SequenceScheduler::start(Component& owner, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return {};
    const uint32_t slot = take_slot(owner);
    Entry& e = entries_[slot];
    e.h = h;
    // The awaiters reach the scheduler and slot through the promise, so both are set before the
    // first resume; initial_suspend has held the body back until then.
    h.promise().scheduler = this;
    h.promise().slot = slot;
    SequenceHandle handle{slot, e.generation};
    resume(slot);
    // The first step may have ended the sequence and its slot may already hold another; comparing
    // generations keeps the caller from getting a handle to that one.
    if (!entries_[slot].alive || entries_[slot].generation != handle.generation) return {};
    return handle;
}

SequenceHandle SequenceScheduler::call_later(Component& owner, const Operation& op, float seconds) {
    const uint32_t slot = take_slot(owner);
    // Only the address is kept, so op must outlive the wait.
    entries_[slot].call = &op;
    suspend_seconds(slot, seconds);
    return SequenceHandle{slot, entries_[slot].generation};
}

void SequenceScheduler::resume(uint32_t slot) {
    if (const Operation* op = entries_[slot].call) {
        static const OperationArg no_argument;
        entries_[slot].running = true;
        entries_[slot].wait = WaitKind::none;
        op->call(*entries_[slot].owner, no_argument);
        entries_[slot].running = false;  // the vector may have grown meanwhile
        free_slot(slot);
        return;
    }
    std::coroutine_handle<> h = entries_[slot].h;
    entries_[slot].running = true;
    entries_[slot].wait = WaitKind::none;
    h.resume();
    Entry& e = entries_[slot];  // the vector may have grown meanwhile
    e.running = false;
    // A step that comes back with no wait recorded has nothing to wake it again, so it is freed
    // like a finished one.
    if (h.done() || e.stop_requested || e.wait == WaitKind::none) free_slot(slot);
}

void SequenceScheduler::free_slot(uint32_t slot) {
    Entry& e = entries_[slot];
    if (!e.alive) return;
    std::coroutine_handle<> h = e.h;
    if (e.owner) --e.owner->sequence_count_;
    e.alive = false;
    e.h = {};
    e.call = nullptr;
    e.owner = nullptr;
    if (++e.generation == 0) e.generation = 1;
    e.next_free = free_head_;
    free_head_ = slot;
    --live_;
    // Destroying the frame runs the destructors of its locals, which may call back into the
    // scheduler, so this comes last, when the entry is already consistent and e is no longer
    // needed.
    if (h) h.destroy();
}

void SequenceScheduler::stop(SequenceHandle hd) {
    if (hd.slot == 0 || hd.slot >= entries_.size()) return;
    Entry& e = entries_[hd.slot];
    if (!e.alive || e.generation != hd.generation) return;
    // A coroutine must not be destroyed while it executes, so a sequence stopping itself is only
    // flagged and resume frees it.
    if (e.running) {
        e.stop_requested = true;  // ends at its next suspension
        return;
    }
    free_slot(hd.slot);
}

void SequenceScheduler::stop_all(const Component& owner) {
    if (owner.sequence_count_ == 0) return;
    for (uint32_t i = 1; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.alive || e.owner != &owner) continue;
        if (e.running) e.stop_requested = true;
        else free_slot(i);
    }
}

bool SequenceScheduler::is_running(SequenceHandle hd) const {
    if (hd.slot == 0 || hd.slot >= entries_.size()) return false;
    const Entry& e = entries_[hd.slot];
    return e.alive && e.generation == hd.generation && !e.stop_requested;
}

void SequenceScheduler::suspend_seconds(uint32_t slot, float seconds) {
    Entry& e = entries_[slot];
    e.wait = WaitKind::seconds;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    e.resume_time = now_ + seconds;
    // resume_due needs both the time and the frame to be reached. With frame_ at 10, a wait of 0
    // gets resume_frame 11 and sits out frame 10 although its time has come; a wait of 0.5 begun
    // at now_ 2.0 is due at 2.5, however many frames that takes.
    e.resume_frame = frame_ + 1;
}

void SequenceScheduler::suspend_end_of_frame(uint32_t slot) {
    Entry& e = entries_[slot];
    e.wait = WaitKind::end_of_frame;
    // Asked for during the end-of-frame pass itself: the end of the next frame.
    e.resume_frame = in_end_of_frame_ ? frame_ + 1 : frame_;
}

void SequenceScheduler::resume_due() {
    // Sequences started during this pass wait for a later frame anyway.
    const size_t n = entries_.size();
    for (uint32_t i = 1; i < n; ++i) {
        const Entry& e = entries_[i];
        if (!e.alive || e.running || e.wait != WaitKind::seconds) continue;
        if (e.resume_frame > frame_ || e.resume_time > now_ + k_time_epsilon) continue;
        resume(i);
    }
}

void SequenceScheduler::resume_end_of_frame() {
    in_end_of_frame_ = true;
    const size_t n = entries_.size();
    for (uint32_t i = 1; i < n; ++i) {
        const Entry& e = entries_[i];
        if (!e.alive || e.running || e.wait != WaitKind::end_of_frame || e.resume_frame > frame_) continue;
        resume(i);
    }
    in_end_of_frame_ = false;
}

}  // namespace warren
