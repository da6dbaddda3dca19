#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//   Sequence assault57::reload_start() {
//       in_reload = true;                     // runs before start_sequence returns
//       co_await wait_seconds(reload_time);   // scaled game time
//       ...
//   }
//   reloading = start_sequence(reload_start());
//
// wait_seconds(0) resumes on a later frame, never the same one. Sequences
// that are due resume after the frame's update handlers and before
// late_update; wait_end_of_frame() resumes after rendering. A sequence is
// stopped by its handle, by stop_all_sequences(), or for good when its
// object is deactivated or destroyed.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace warren {

class Component;
class Operation;
class SequenceScheduler;

class Sequence {
public:
    struct promise_type {
        // Coroutine frames come from free lists of blocks of their size kept
        // for the thread, so a sequence started again and again (a refresh,
        // a torso pick) allocates nothing once warm.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
        SequenceScheduler* scheduler = nullptr;
        uint32_t slot = 0;
        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) { reset(); h_ = o.h_; o.h_ = {}; }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    // Hands the coroutine to the scheduler.
    Handle release() { Handle h = h_; h_ = {}; return h; }

private:
    void reset() { if (h_) { h_.destroy(); h_ = {}; } }
    Handle h_;
};

// Names one started sequence; stays valid-looking after it ends, but the
// scheduler knows it is gone (generation check).
struct SequenceHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

enum class WaitKind : uint8_t { none, seconds, end_of_frame };

class SequenceScheduler {
public:
    SequenceScheduler();
    ~SequenceScheduler();
    SequenceScheduler(const SequenceScheduler&) = delete;
    SequenceScheduler& operator=(const SequenceScheduler&) = delete;

    // Runs the first step now; returns a handle (none if it finished at once).
    SequenceHandle start(Component& owner, Sequence seq);
    // Calls owner's operation `op` (one without an argument) after `seconds`
    // of scaled time, like a sequence that waits and then calls it: the same
    // handles, stops and deaths, but no coroutine, so nothing is allocated
    // once the scheduler's table has grown to its size.
    SequenceHandle call_later(Component& owner, const Operation& op, float seconds);
    void stop(SequenceHandle h);
    void stop_all(const Component& owner);
    bool is_running(SequenceHandle h) const;

    // Called by the scene: `now` is the clock's scaled time, `frame` its frame count.
    void set_clock(double now, uint64_t frame) { now_ = now; frame_ = frame; }
    void resume_due();           // after update
    void resume_end_of_frame();  // after render
    size_t running_count() const { return live_; }

    // Used by the awaiters.
    void suspend_seconds(uint32_t slot, float seconds);
    void suspend_end_of_frame(uint32_t slot);

private:
    struct Entry {
        std::coroutine_handle<> h;
        const Operation* call = nullptr;  // a delayed call instead of a coroutine
        Component* owner = nullptr;
        double resume_time = 0;
        uint64_t resume_frame = 0;
        uint32_t generation = 1;
        uint32_t next_free = 0;
        WaitKind wait = WaitKind::none;
        bool alive = false;
        bool running = false;
        bool stop_requested = false;
    };
    uint32_t take_slot(Component& owner);
    void resume(uint32_t slot);
    void free_slot(uint32_t slot);

    std::vector<Entry> entries_;
    uint32_t free_head_ = 0;
    size_t live_ = 0;
    double now_ = 0;
    uint64_t frame_ = 0;
    bool in_end_of_frame_ = false;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const {
        h.promise().scheduler->suspend_seconds(h.promise().slot, seconds);
    }
    void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const { h.promise().scheduler->suspend_end_of_frame(h.promise().slot); }
    void await_resume() const noexcept {}
};

// Seconds of scaled game time; 0 (or less) resumes on the next frame.
inline WaitSeconds wait_seconds(float seconds) { return {seconds}; }
inline WaitSeconds wait_next_frame() { return {0.0f}; }
// Resumes after this frame has been rendered.
inline WaitEndOfFrame wait_end_of_frame() { return {}; }

}  // namespace warren
