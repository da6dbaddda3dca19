// Slow motion on Q: the time scale and the physics step rewritten every
// frame, seen on a body falling in the real Bullet world.

#include <gtest/gtest.h>

#include "game/sandbox/slow_motion.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

TEST(SlowMotionKey, HoldingQSlowsTheGameToAQuarterAndReleasingRestoresItInTheSameFrame) {
    SandboxWorld w;
    w.scene.create_object("Time").add_component<SlowMotion>();
    RigidBody& ball = w.box("Ball", {0, 50, 5}, 1, false);
    Clock& clock = w.scene.time();

    w.frames(1);
    EXPECT_FLOAT_EQ(clock.scale(), 1);
    EXPECT_FLOAT_EQ(clock.fixed_delta(), 0.02f);
    const float v0 = ball.velocity().y;

    w.input.push_key(Key::q, true);
    w.frames(1, 0.02f);  // this frame's physics ran before the key was seen: one 0.02 s step
    EXPECT_FLOAT_EQ(clock.scale(), 0.25f);
    EXPECT_FLOAT_EQ(clock.fixed_delta(), 0.005f);
    w.frames(40, 0.02f);  // 40 real frames of 0.02 s: 40 steps of 0.005 s of game time
    const float g = 9.81f;
    EXPECT_NEAR(ball.velocity().y - v0, -g * (0.02f + 40 * 0.005f), 0.02f)
        << "physics keeps one step per real frame, each a quarter as long";

    w.input.push_key(Key::q, false);
    w.frames(1, 0.02f);
    EXPECT_FLOAT_EQ(clock.scale(), 1);
    EXPECT_FLOAT_EQ(clock.fixed_delta(), 0.02f);
}

TEST(SlowMotionKey, OnItOverridesAnyOtherTimeScaleEachFrameOffItTouchesNothing) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enableSloMo on" : "enableSloMo off");
        SandboxWorld w;
        w.scene.create_object("Time").add_component<SlowMotion>().enableSloMo = enabled;
        Clock& clock = w.scene.time();
        w.frames(1);
        clock.set_scale(0.5f);  // someone else's change, such as the one after an advertisement
        clock.set_fixed_delta(0.01f);
        w.input.push_key(Key::q, true);
        w.frames(2, 0.02f);
        EXPECT_FLOAT_EQ(clock.scale(), enabled ? 0.25f : 0.5f);
        EXPECT_FLOAT_EQ(clock.fixed_delta(), enabled ? 0.005f : 0.01f);
        w.input.push_key(Key::q, false);
        clock.set_scale(0.5f);
        w.frames(1, 0.02f);
        EXPECT_FLOAT_EQ(clock.scale(), enabled ? 1.0f : 0.5f);
    }
}

}  // namespace
