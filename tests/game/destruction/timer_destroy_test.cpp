// The lifetime limit: whole seconds of `ticks`, read when the object starts.

#include <gtest/gtest.h>

#include "engine/scene/scene.h"
#include "game/destruction/timer_destroy.h"

namespace warren {
namespace {

constexpr float k_frame = 0.02f;

// Frames until the object is gone, counting the one in which it was made (at most `limit`).
int frames_to_live(Scene& scene, const Ref<GameObject>& o, int limit) {
    int n = 0;
    while (o && n < limit) {
        scene.frame(k_frame);
        ++n;
    }
    return n;
}

TEST(TimerDestroy, OnlyWholeSecondsOfTicksCountAndTheyAreReadAtTheStart) {
    struct Case { int32_t ticks; int frames; };
    // A lifetime of 0 ends in the frame the object starts; 2 s ends in the
    // frame whose clock reaches 2 s (the 101st frame, the first running at 0).
    for (const Case c : {Case{250, 101}, Case{200, 101}, Case{199, 51}, Case{99, 1}, Case{0, 1}, Case{-350, 1}}) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        Scene scene;
        GameObject& o = scene.create_object("Sound");
        auto& t = o.add_component<timer_destroy>();
        t.ticks = 7;  // set again before the start, as code that makes a copy does
        t.ticks = c.ticks;
        EXPECT_EQ(frames_to_live(scene, Ref<GameObject>(o), 500), c.frames);
    }
}

TEST(TimerDestroy, TakesItsListAlongOnlyWhenToldAndCountsOnWhileSwitchedOff) {
    for (bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "multipy_timer" : "alone");
        Scene scene;
        GameObject& a = scene.create_object("A");
        GameObject& b = scene.create_object("B");
        GameObject& timed = scene.create_object("Timed");
        auto& t = timed.add_component<timer_destroy>();
        t.ticks = 100;
        t.to_destory = {Ref<GameObject>(a), Ref<GameObject>(), Ref<GameObject>(b)};
        t.multipy_timer = multiple;
        const Ref<GameObject> ra(a), rb(b), rt(timed);
        scene.frame(k_frame);
        timed.set_active(false);  // its countdown does not start over
        for (int i = 0; i < 20; ++i) scene.frame(k_frame);
        timed.set_active(true);
        EXPECT_EQ(frames_to_live(scene, rt, 200), 30);
        EXPECT_EQ(ra.operator bool(), !multiple);
        EXPECT_EQ(rb.operator bool(), !multiple);
    }
}

}  // namespace
}  // namespace warren
