// The two touch walkers and the joystick walker's companions on a real
// physics floor: input to velocity, the ground tests, jumps, the friction
// switch, air control, the speed cap, wall-running and the grappling hook.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/player/first_person_character.h"
#include "game/player/grappling_hook.h"
#include "game/player/velk_player_movement.h"
#include "game/player/wall_run.h"
#include "tests/game/player/touch_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Drives the walkers through whole physics frames and judges them by what comes out: the rigid
// body's velocity and position, the grounded state and the companions' own flags. A rig derives
// from the touch world, puts one body into it and wires the touch controls to the walker. The
// usual order is to build the rig, let it settle for a few frames, press or hold a control, step
// on and compare. Table tests build a fresh rig per case, so no velocity, cooldown or held key
// carries over. Limits are often written in k_step, 0.02 s, so 50 frames make one second.
constexpr float k_diag = 0.70710678f;
// Zero friction under the minimum rule stays zero whatever the other surface brings, so contact
// friction cannot disturb the speeds that the joystick walker's tests measure.
const PhysicMaterial k_ice{0, 0, PhysicMaterialCombine::minimum, PhysicMaterialCombine::average};

// ---- the rigid-body walker -------------------------------------------------------------

struct CharacterRig : TouchWorld {
    GameObject* obj = nullptr;
    RigidBody* rb = nullptr;
    CapsuleCollider* capsule = nullptr;
    FirstPersonCharacter* fpc = nullptr;
    // The default origin height of 0.9 is half the 1.8 m body, so its feet start exactly on the
    // floor at 0.
    explicit CharacterRig(float origin_y = 0.9f, bool trigger_slab = false) {
        Scene::BuildScope build(scene);
        obj = &body("Body", {0, origin_y, 0});
        rb = obj->get_component<RigidBody>();
        capsule = obj->get_component<CapsuleCollider>();
        fpc = &obj->add_component<FirstPersonCharacter>();
        fpc->moveJoystick = Ref<Joystick>(move);
        fpc->jumpButton = Ref<TouchButton>(jump);
        if (trigger_slab) {
            GameObject& slab = scene.create_object("Trigger Slab");
            // The slab's centre is 0.6 m below the body's origin and so well within the 1.26 m
            // probe. A probe that counted triggers would report ground here even where the floor
            // is out of reach.
            slab.transform().set_position({0, origin_y - 0.6f, 0});
            BoxCollider& box = slab.add_component<BoxCollider>();
            box.set_size({4, 0.2f, 4});
            box.set_trigger(true);
        }
    }
};

TEST(RigidBodyWalker, TheJoystickSetsTheVelocityAndReleasingItStopsOnHighFriction) {
    struct Case {
        const char* name;
        Vector2 stick;
        // Full deflection gives 4 m/s sideways and 8 m/s forward. A stick at (1, 1) is longer than
        // 1 and is scaled to 0.707 on each axis, giving 2.83 and 5.66; (0.6, -0.6) has length 0.85
        // and passes unchanged as 2.4 and -4.8.
        float strafe, forward;  // m/s along the body's right and forward axes
    };
    const Case cases[] = {
        {"full forward", {0, 1}, 0, 8},
        {"full right", {1, 0}, 4, 0},
        {"half left", {-0.5f, 0}, -2, 0},
        {"diagonal is cut to length 1", {1, 1}, 4 * k_diag, 8 * k_diag},
        {"inside the circle stays", {0.6f, -0.6f}, 2.4f, -4.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterRig rig;
        rig.frames(5);
        TouchWorld::hold(*rig.move, c.stick.x, c.stick.y);
        rig.frames(10);
        const Vector3 v = rig.rb->velocity();
        EXPECT_NEAR(v.x, c.strafe, 0.05f);
        EXPECT_NEAR(v.z, c.forward, 0.05f);
        EXPECT_TRUE(rig.fpc->grounded);
        // The walker swaps the capsule's material with the input: without friction while pushed,
        // so the floor does not eat the set velocity, and with high friction at rest, so the body
        // stays put.
        EXPECT_EQ(rig.capsule->material(), rig.fpc->advanced.zeroFrictionMaterial) << "moving";

        TouchWorld::hold(*rig.move, 0, 0);
        // A single frame has to be enough both to swap the material and to bring the body to a
        // stop.
        rig.frames(1);
        EXPECT_EQ(rig.capsule->material(), rig.fpc->advanced.highFrictionMaterial) << "standing";
        EXPECT_LT(TouchWorld::flat(rig.rb->velocity()).magnitude(), 0.05f);
    }
}

TEST(RigidBodyWalker, AHeldJumpJumpsOncePerLanding) {
    for (const bool key : {false, true}) {
        SCOPED_TRACE(key ? "Space" : "jump button");
        CharacterRig rig;
        rig.frames(5);
        if (key) rig.input.push_key(Key::space, true);
        else rig.jump->script_hold(true);
        // Takeoffs and landings are counted as changes of the grounded flag between neighbouring
        // frames, so the button can stay down for the whole run.
        int takeoffs = 0, landings = 0;
        bool was_grounded = true;
        float vy_before = 0;
        for (int i = 0; i < 200; ++i) {
            rig.frames(1);
            const bool g = rig.fpc->grounded;
            const float vy = rig.rb->velocity().y;
            if (was_grounded && !g) {
                ++takeoffs;
                // The jump is measured as the change of vertical speed within the takeoff frame.
                // The tolerance of 0.3 leaves room for one step of gravity, about 0.2 m/s.
                EXPECT_NEAR(vy - vy_before, 5.0f, 0.3f) << "frame " << i;
            }
            if (!was_grounded && g) {
                ++landings;
                // Distance alone cannot tell a takeoff from a landing: at 5 m/s the body climbs
                // about 0.1 m per step, so from 0.9 m it is still within the 1.26 m probe for the
                // first few steps. The speed limit keeps the held jump from being counted as
                // landed, and fired again, on the way up.
                EXPECT_LT(vy, 2.5f) << "the probe waits for the body to rise slower than half the jump";
            }
            was_grounded = g;
            vy_before = vy;
        }
        EXPECT_GE(takeoffs, 3);
        // The body starts on the ground, so a landing needs a takeoff before it; the counts differ
        // by one when the 200 frames end in mid-air.
        EXPECT_GE(landings, takeoffs - 1);
        EXPECT_LE(landings, takeoffs);
    }
}

TEST(RigidBodyWalker, OnlySolidGroundWithinTheProbeHoldsTheBody) {
    struct Case {
        const char* name;
        float origin_y;  // the floor is at 0; the probe reaches 0.7 × 1.8 = 1.26 m
        bool trigger_slab;
        bool grounded;
    };
    const Case cases[] = {
        {"standing", 0.9f, false, true},
        {"feet 0.3 m up: pulled down", 1.2f, false, true},
        {"floor beyond the probe", 1.3f, false, false},
        {"a trigger within reach, the floor beyond", 1.5f, true, false},
        {"a trigger above the floor within reach", 1.2f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterRig rig(c.origin_y, c.trigger_slab);
        // Only one step is taken, so a body out of reach cannot fall into reach first: from 1.3 m
        // gravity moves it about 4 mm, which still leaves it above 1.26 m.
        rig.frames(1);
        EXPECT_EQ(rig.fpc->grounded, c.grounded);
        if (c.grounded) {
            const float y = rig.rb->position().y;
            EXPECT_GE(y, std::fmin(c.origin_y, 0.9f + 1e-3f) - 5 * k_step - 0.01f) << "pulled at 5 m/s at most";
            // Being pulled down must not leave a falling speed behind, even from 0.3 m up. The
            // 0.25 m/s covers one step of gravity.
            EXPECT_NEAR(rig.rb->velocity().y, 0, 0.25f);
        }
    }
}

// ---- the joystick walker ----------------------------------------------------------------

struct MovementRig : TouchWorld {
    GameObject* obj = nullptr;
    GameObject* view = nullptr;
    RigidBody* rb = nullptr;
    Velk_PlayerMovement* pm = nullptr;
    TouchButton* run = nullptr;
    // Both companions stay null unless the options ask for them, so a test that runs with and
    // without one has to check the pointer first.
    wall_run* wall = nullptr;
    grappling_hook* hook = nullptr;

    struct Options {
        Vector3 at{0, 0.9f, 0};
        bool wall_run = false, hook = false;
    };
    explicit MovementRig(Options o) {
        Scene::BuildScope build(scene);
        // Floor and capsule both get the frictionless material, which leaves the walker's own
        // damping as the only thing that slows the body on the ground.
        floor->set_material(k_ice);
        obj = &body("Walker", o.at);
        rb = obj->get_component<RigidBody>();
        obj->get_component<CapsuleCollider>()->set_material(k_ice);
        GameObject& feet = scene.create_object("Feet", obj);
        // The ground checker sits at the capsule's lowest point, 0.9 m below the origin, and moves
        // with the body as its child.
        feet.transform().set_local_position({0, -0.9f, 0});
        view = &scene.create_object("View", obj);
        // The eye is 1.6 m above the floor when the body stands. The hook aims from here, so tests
        // steer it by turning this object.
        view->transform().set_local_position({0, 0.7f, 0});
        run = &scene.create_object("Run").add_component<TouchButton>();
        if (o.wall_run) {
            wall = &obj->add_component<wall_run>();
            wall->jumpButton = Ref<TouchButton>(jump);
        }
        if (o.hook) {
            hook = &obj->add_component<grappling_hook>();
            hook->aim = Ref<GameObject>(view);
        }
        pm = &obj->add_component<Velk_PlayerMovement>();
        pm->moveJoystick = Ref<Joystick>(move);
        pm->jumpButton = Ref<TouchButton>(jump);
        pm->runButton = Ref<TouchButton>(run);
        pm->groundChecker = Ref<GameObject>(&feet);
    }
    MovementRig() : MovementRig(Options{}) {}
    // Floating high with no gravity: never grounded, nothing but the walker changes the velocity.
    void float_free() {
        rb->set_position({0, 50, 0});
        rb->set_use_gravity(false);
    }
    // Adds a collider without a rigid body, so the box is fixed scenery that a hook or a wall run
    // cannot push away.
    GameObject& box(const char* name, Vector3 at, Vector3 size) {
        GameObject& b = scene.create_object(name);
        b.transform().set_position(at);
        b.add_component<BoxCollider>().set_size(size);
        return b;
    }
};

TEST(JoystickWalker, AReleasedJoystickDecaysTheVelocityByAFixedFactorPerStep) {
    MovementRig rig;
    rig.frames(10);
    // The decay belongs to the ground: in the air a released stick keeps the speed, so the test
    // means nothing unless the body is grounded first.
    ASSERT_TRUE(rig.pm->IsGrounded());
    rig.rb->set_velocity({5, 0, 3});
    Vector3 before = rig.rb->velocity();
    for (int i = 0; i < 5; ++i) {
        rig.frames(1);
        const Vector3 v = rig.rb->velocity();
        // The factor is 1 - 10 × 0.02 = 0.8 per step, so 5 m/s becomes 4, then 3.2. Comparing with
        // the previous step rather than the start keeps small errors from adding up.
        EXPECT_NEAR(v.x, before.x * (1 - 10 * k_step), 1e-3f) << "step " << i;
        EXPECT_NEAR(v.z, before.z * (1 - 10 * k_step), 1e-3f) << "step " << i;
        before = v;
    }
}

TEST(JoystickWalker, AnyDeflectionWalksOrRunsAtTheWantedSpeed) {
    struct Case {
        const char* name;
        Vector2 stick;
        bool run_button, shift;
        // The stick gives only a direction here: a push of 0.3 reaches the same 8 m/s as a full
        // one, and a diagonal is no faster. The run button and Left Shift each raise the speed to
        // 12.
        float speed;
    };
    const Case cases[] = {
        {"forward", {0, 1}, false, false, 8},
        {"diagonal", {1, 1}, false, false, 8},
        {"a light push", {0.3f, 0}, false, false, 8},
        {"diagonal with the run button", {-1, 1}, true, false, 12},
        {"forward with Left Shift", {0, 1}, false, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovementRig rig;
        rig.frames(5);
        TouchWorld::hold(*rig.move, c.stick.x, c.stick.y);
        rig.run->script_hold(c.run_button);
        if (c.shift) rig.input.push_key(Key::left_shift, true);
        // Two seconds let the acceleration settle, so the final speed is what is checked, not the
        // way to it.
        rig.frames(100);
        const Vector3 v = TouchWorld::flat(rig.rb->velocity());
        EXPECT_NEAR(v.magnitude(), c.speed, 0.05f);
        const Vector3 dir = Vector3(c.stick.x, 0, c.stick.y).normalized();
        // A dot product above 0.999 means the motion is within about 2.6 degrees of the push.
        EXPECT_GT(Vector3::dot(v.normalized(), dir), 0.999f);
    }
}

TEST(JoystickWalker, InTheAirTheInputTurnsTheVelocityButNeverSpeedsItUp) {
    struct Case {
        const char* name;
        Vector2 stick;
        bool slows;
    };
    const Case cases[] = {
        {"against the motion", {-1, 0}, true},
        {"along the motion", {1, 0}, false},
        {"across the motion", {0, 1}, false},
        {"released", {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovementRig rig;
        rig.float_free();
        rig.rb->set_velocity({10, 0, 0});
        TouchWorld::hold(*rig.move, c.stick.x, c.stick.y);
        float speed = 10;
        for (int i = 0; i < 50; ++i) {
            rig.frames(1);
            ASSERT_FALSE(rig.pm->IsGrounded());
            const float now = rig.rb->velocity().magnitude();
            // The limit is the speed of the frame before, not the starting 10 m/s, so speed lost
            // earlier cannot be won back unnoticed.
            EXPECT_LE(now, speed + 1e-3f) << "frame " << i;
            speed = now;
        }
        if (c.slows) {
            EXPECT_LT(speed, 9);
        } else {
            EXPECT_NEAR(speed, 10, 0.01f);
        }
        if (c.stick.y > 0) {
            // With the total still 10 m/s, more than 2 m/s of it along z means the velocity has
            // turned by at least 11 degrees.
            EXPECT_GT(rig.rb->velocity().z, 2) << "turned toward the push";
        }
    }
}

TEST(JoystickWalker, AHeldJumpJumpsOnGroundedStepsAtMostOncePerCooldown) {
    MovementRig rig;
    // At 3 m/s the hop lasts about 2 × 3 / 9.81 = 0.6 s, so the body is back on the floor before
    // the 1 s cooldown ends and the cooldown, not the flight, sets the rhythm.
    rig.pm->jumpForce = 150;  // 3 m/s: a hop shorter than the cooldown
    rig.frames(10);
    rig.jump->script_hold(true);
    std::vector<int> jumps;
    bool blocked = false;
    float vy_before = 0;
    for (int i = 0; i < 220; ++i) {
        rig.frames(1);
        // The blocked flag going from false to true marks the frame of a jump; while it stays true
        // the held button counts for nothing.
        if (rig.pm->jump_blocked() && !blocked) {
            jumps.push_back(i);
            EXPECT_TRUE(rig.pm->IsGrounded()) << "a jump only on a grounded step, frame " << i;
            // Taking off 0.8 of the last vertical speed, the part that the ground damping leaves,
            // isolates what the jump itself added: 150 × 0.02 = 3 m/s. The 0.25 allows for a step
            // of gravity.
            EXPECT_GT(rig.rb->velocity().y - 0.8f * vy_before, 150 * k_step - 0.25f) << "frame " << i;
        }
        blocked = rig.pm->jump_blocked();
        vy_before = rig.rb->velocity().y;
    }
    ASSERT_GE(jumps.size(), 3u);
    for (size_t i = 1; i < jumps.size(); ++i) {
        EXPECT_GE(jumps[i] - jumps[i - 1], 50) << "1 s cooldown";
        EXPECT_LE(jumps[i] - jumps[i - 1], 60) << "the next grounded step after it";
    }
}

TEST(JoystickWalker, TheSpeedCapHoldsEvenWithMovementDisabled) {
    struct Case {
        Vector3 v;
        float speed;
    };
    // The second case has no component above 150, yet its length is about 170, so it shows that
    // the cap works on the length of the velocity. The third is below the cap and must come
    // through unchanged.
    for (const Case& c : {Case{{200, 0, 0}, 150}, Case{{0, -120, 120}, 150}, Case{{100, 0, 0}, 100}}) {
        SCOPED_TRACE(testing::Message() << c.v);
        MovementRig rig;
        rig.float_free();
        rig.pm->DisableMovement();
        // The stick is held over so that the zero steering force below is due to the disabled
        // movement, not to missing input.
        TouchWorld::hold(*rig.move, 1, 1);
        rig.rb->set_velocity(c.v);
        rig.frames(1);
        EXPECT_NEAR(rig.rb->velocity().magnitude(), c.speed, 0.01f);
        EXPECT_EQ(rig.pm->input_force(), Vector3()) << "no steering";
    }
}

// ---- the companions ------------------------------------------------------------------------

TEST(JoystickWalker, AnActiveCompanionMakesTheBodyAirborne) {
    struct Case {
        const char* name;
        bool hook, fire;
        bool grounded;
    };
    const Case cases[] = {
        {"no companion", false, false, true},
        {"a hook that holds nothing", true, false, true},
        {"a hook that holds", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovementRig rig({.hook = c.hook});
        // The wall's near face is at z = 29.5 and it is 4 m high, so a level shot from the eye at
        // 1.6 m hits it, and the body is still far from arriving when the flags are read.
        rig.box("Far Wall", {0, 2, 30}, {10, 4, 1});
        rig.frames(10);
        if (c.fire) rig.input.push_key(Key::e, true);
        rig.frames(2);
        if (rig.hook) {
            EXPECT_EQ(rig.hook->IsGrappling(), c.fire);
        }
        EXPECT_EQ(rig.pm->IsGrounded(), c.grounded);
    }
}

TEST(GrapplingHook, PullsTheBodyToThePointHitAndLetsGoThere) {
    MovementRig rig({.hook = true});
    rig.box("Tower", {0, 10, 20}, {4, 20, 4});
    // From 1.6 m up, a 20 degree climb over the 18 m to the face meets it at about 1.6 + 6.6 = 8.2
    // m, which is why the body must end above 5 m.
    rig.view->transform().set_local_euler_angles({-20, 0, 0});  // up toward the tower's face
    rig.frames(5);
    rig.input.push_key(Key::e, true);
    rig.frames(1);
    // The key goes up at once: one press starts the pull, and the hook has to hold without it.
    rig.input.push_key(Key::e, false);
    ASSERT_TRUE(rig.hook->IsGrappling());
    const Vector3 point = rig.hook->grapple_point();
    EXPECT_NEAR(point.z, 18, 0.01f) << "the tower's near face";
    int frames = 0;
    // The frame limit makes a hook that never lets go fail the checks below instead of hanging the
    // test.
    while (rig.hook->IsGrappling() && frames < 300) {
        rig.frames(1);
        ++frames;
        EXPECT_LE(rig.rb->velocity().magnitude(), rig.hook->maxPullSpeed + 0.5f);
    }
    EXPECT_FALSE(rig.hook->IsGrappling());
    EXPECT_LT((rig.rb->position() - point).magnitude(), rig.hook->releaseDistance + 0.6f) << "let go on arrival";
    EXPECT_GT(rig.rb->position().y, 5);

    // Aimed at the open sky behind it holds nothing.
    rig.view->transform().set_local_euler_angles({-60, 180, 0});
    rig.hook->Fire();
    EXPECT_FALSE(rig.hook->IsGrappling());
}

TEST(WallRun, RunsAlongAWallBesideTheAirborneBodyForALimitedTime) {
    MovementRig rig({.at = {0, 3, 0}, .wall_run = true});
    rig.box("Wall", {1.1f, 5, 10}, {0.5f, 10, 40});  // its face at x = 0.85, beside the body's right
    TouchWorld::hold(*rig.move, 0, 1);
    rig.frames(2);
    ASSERT_TRUE(rig.wall->IsWallRunning());
    EXPECT_FALSE(rig.pm->IsGrounded());
    int running = 0;
    while (rig.wall->IsWallRunning() && running < 200) {
        rig.frames(1);
        ++running;
        if (running == 25) {
            EXPECT_GE(rig.rb->velocity().z, rig.wall->wallRunSpeed - 0.5f) << "along the wall";
            EXPECT_GT(rig.rb->velocity().y, -9.81f * 0.5f * 0.5f) << "falls slower than free fall";
            EXPECT_FALSE(rig.pm->IsGrounded());
        }
    }
    // The two frames before the loop belong to the run as well, so they are added to the count.
    EXPECT_NEAR((running + 2) * k_step, rig.wall->maxWallRunTime, 3 * k_step) << "stops when its time is up";
}

TEST(WallRun, JumpLeapsOffTheWallUpAndAway) {
    MovementRig rig({.at = {0, 3, 0}, .wall_run = true});
    rig.box("Wall", {1.1f, 5, 10}, {0.5f, 10, 40});
    TouchWorld::hold(*rig.move, 0, 1);
    // The run is given time to establish itself, so the leap is taken from a run in progress.
    rig.frames(10);
    ASSERT_TRUE(rig.wall->IsWallRunning());
    rig.jump->script_hold(true);
    rig.frames(2);
    EXPECT_FALSE(rig.wall->IsWallRunning());
    // The wall is on the body's right, at positive x, so a leap away from it shows as negative x.
    EXPECT_LT(rig.rb->velocity().x, -3) << "away from the wall";
    EXPECT_GT(rig.rb->velocity().y, 3) << "up";
}

TEST(WallRun, NoRunOnTheGroundOrWithoutAPushForward) {
    struct Case {
        const char* name;
        Vector3 at;
        Vector2 stick;
    };
    // Each case takes one condition away from the setup that does start a run: the height, or the
    // forward push.
    for (const Case& c : {Case{"on the ground", {0, 0.9f, 0}, {0, 1}}, Case{"not pushing", {0, 3, 0}, {0, 0}},
                          Case{"pushing back", {0, 3, 0}, {0, -1}}}) {
        SCOPED_TRACE(c.name);
        MovementRig rig({.at = c.at, .wall_run = true});
        rig.box("Wall", {1.1f, 5, 10}, {0.5f, 10, 40});
        TouchWorld::hold(*rig.move, c.stick.x, c.stick.y);
        // Five frames drop a body from 3 m by only about 6 cm, so the last two cases stay airborne
        // throughout and fail to run for want of a push alone.
        rig.frames(5);
        EXPECT_FALSE(rig.wall->IsWallRunning());
    }
}

}  // namespace
