// The physics gun on a real Bullet world: the carry law, grabbing afresh
// every frame, release, the right-click freeze, the wheel (and the pinch that
// feeds it), the beam and the tint, and bad data.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "engine/render/line_renderer.h"
#include "engine/render/render_system.h"
#include "game/sandbox/phys_gun.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// SandboxWorld supplies the scene, view, stick and input, and this adds a gun under the view with
// the stick wired to it. A test places bodies, sets the stick with deflect, then runs frames.
// Within a frame the physics step comes first and carries the held body by what the last frame
// left; the gun's update follows and grabs, releases or reads the wheel. So a distance set between
// frames drives one step before the next grab overwrites it.
struct PhysGunWorld : SandboxWorld {
    PhysGun* gun = nullptr;
    explicit PhysGunWorld(float step = k_step) : SandboxWorld(step) {
        GameObject& g = scene.create_object("Gun", view);
        // The offset keeps the barrel off the view ray, so a beam that started at the eye instead
        // of the gun would fail the barrel check.
        g.transform().set_local_position({0.3f, -0.3f, 0.5f});
        gun = &g.add_component<PhysGun>();
        gun->aimJoystick = Ref<Joystick>(stick);
    }
    // The fixture assigns no line, so the gun has to make one first: run at least one frame before
    // calling this.
    LineRenderer& beam() { return *gun->_pickLine; }
};

// The tolerance holds for each axis, not for the distance: with 1e-3 the points may lie about
// 1.7e-3 apart. A failure is reported at the lines in here, so the label is what tells one call
// from another.
void expect_near(const Vector3& a, const Vector3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Each step a held body is sent 0.3 / mass of the way to its target,
// whatever the step length: its velocity is (target - position) / h × 0.3 / m.
TEST(PhysGunCarry, EachStepCoversThreeTenthsOverTheMassOfTheWay) {
    struct Case { float mass, step, covered; };  // covered: metres in one step for a target 3 m away
    // Covered is 3 × 0.3 / mass: 0.9 for mass 1 and 0.225 for mass 4. The step length cancels out:
    // at 0.02 s the velocity is 3 / 0.02 × 0.3 = 45 m/s, at 0.005 s it is 180 m/s, and both make
    // 0.9 m in their step.
    const Case cases[] = {{1, 0.02f, 0.9f}, {4, 0.02f, 0.225f}, {1, 0.005f, 0.9f}, {4, 0.005f, 0.225f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mass " << c.mass << ", step " << c.step);
        PhysGunWorld w(c.step);
        RigidBody& crate = w.box("Crate", {0, 1.5f, 6}, c.mass);
        w.deflect();
        w.frames(3);
        ASSERT_EQ(w.gun->_grabbedObject.get(), &crate);
        // The figures below hold for exactly one step per frame. A second step would cover 0.3 of
        // the remaining 2.1 m as well, 1.53 m in all for mass 1.
        EXPECT_EQ(w.scene.steps_last_frame(), 1);
        // The distance counts from the near plane, not from the eye, hence the near clip taken
        // off. The crate's centre is at 6 and its front face half a metre nearer, at 5.5.
        EXPECT_NEAR(w.gun->_pickDistance, 5.5f - w.camera->near_clip, 1e-3f) << "the hit distance of the front face";

        // Pushed 3 m farther for the next step (the next frame's grab takes the
        // distance afresh, after that step).
        w.gun->_pickDistance += 3;
        const Vector3 before = crate.position();
        w.frames(1);
        const Vector3 moved = crate.position() - before;
        expect_near(moved, {0, 0, c.covered}, 1e-3f, "distance covered in the step");
        expect_near(w.gun->_pickForce, Vector3(0, 0, 3) / c.step * 0.3f / c.mass, 1e-2f, "the velocity given");
        // The target is for the body's centre, not for the caught point: the face goes from 5.5 to
        // 8.5, and the 0.5 m from face to centre makes it 9.
        expect_near(w.gun->_pickTargetPosition, {0, 1.5f, 9}, 1e-3f);
        // Equality holds because a held body has its gravity off, and because the grab that ends
        // this frame leaves the velocity alone.
        expect_near(crate.velocity(), w.gun->_pickForce, 1e-3f);
    }
}

// The stick stays deflected from the wall to A and on to B, so each change of body comes from the
// crosshair alone. Only the release at the end puts settings back, and only on the body held at
// that moment, which is why A and B end up different.
TEST(PhysGunGrab, TakesTheBodyUnderTheCrosshairAfreshEachFrame) {
    PhysGunWorld w;
    w.wall("Wall", {0, 1.5f, -6}, {4, 3, 1});
    RigidBody& a = w.box("A", {0, 1.5f, 5});
    RigidBody& b = w.box("B", {3, 1.5f, 5}, 2);
    w.look_at({0, 1.5f, -6});
    w.deflect();
    w.frames(2);
    EXPECT_FALSE(w.gun->_grabbedObject) << "a static wall is no body";
    EXPECT_FALSE(w.beam().game_object().active_self());

    // Touching the wall caught nothing, and that does not use up the touch: the same deflection
    // may still catch a body later. A right-click freeze differs, as it makes the gun wait for a
    // new touch.
    w.look_at({0, 1.5f, 5});  // onto the crate while still touching
    w.frames(1);
    ASSERT_EQ(w.gun->_grabbedObject.get(), &a);
    EXPECT_EQ(a.collision_detection(), CollisionDetectionMode::continuous);
    EXPECT_FALSE(a.use_gravity());
    EXPECT_TRUE(a.freeze_rotation());
    EXPECT_FALSE(a.is_kinematic());
    EXPECT_TRUE(w.beam().game_object().active_self());
    EXPECT_GT(SandboxWorld::emission(a).b, 0.1f) << "the held body glows";
    EXPECT_NEAR(SandboxWorld::emission(b).b, 0.0f, 1e-6f);

    // The view snaps to B: A is carried only part of the way in the step, so
    // the crosshair finds B and B takes over.
    w.look_at({3, 1.5f, 5});
    w.frames(1);
    ASSERT_EQ(w.gun->_grabbedObject.get(), &b);
    EXPECT_FALSE(b.use_gravity());
    EXPECT_TRUE(b.freeze_rotation());
    EXPECT_FALSE(a.use_gravity()) << "the old body keeps its grab settings until grabbed and released again";
    EXPECT_TRUE(a.freeze_rotation());
    EXPECT_EQ(a.collision_detection(), CollisionDetectionMode::continuous);
    // The glow follows the held body and is taken off at the change, while gravity, rotation and
    // collision mode are put back only by a release.
    EXPECT_NEAR(SandboxWorld::emission(a).b, 0.0f, 1e-6f) << "but it no longer glows";
    EXPECT_GT(SandboxWorld::emission(b).b, 0.1f);
    EXPECT_TRUE(w.beam().game_object().active_self());
    EXPECT_EQ(w.beam().position_count(), PhysGun::k_beam_points);

    w.deflect(std::nullopt);
    w.frames(1);
    EXPECT_FALSE(w.gun->_grabbedObject);
    EXPECT_TRUE(b.use_gravity());
    EXPECT_FALSE(b.freeze_rotation());
    EXPECT_EQ(b.collision_detection(), CollisionDetectionMode::discrete);
    EXPECT_FALSE(b.is_kinematic());
    EXPECT_FALSE(w.beam().game_object().active_self());
    // Compared with the material the box was painted with, so a tint left behind in any channel
    // fails, not just a visible glow.
    EXPECT_EQ(SandboxWorld::emission(b), w.paint->emission) << "the glow is taken off again";
    EXPECT_EQ(b.game_object().get_component<MeshRenderer>()->shared_material(0)->color, w.paint->color);
    EXPECT_FALSE(a.use_gravity()) << "A was never released";
}

TEST(PhysGunGrab, ReleaseKeepsTheVelocityOfTheSwing) {
    PhysGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 5}, 1, false);
    w.deflect();
    w.frames(2);
    ASSERT_TRUE(w.gun->_grabbedObject);
    // Swing the view to the right, a few degrees a frame, and let go while
    // still swinging.
    for (int i = 1; i <= 8; ++i) {
        w.view->transform().set_euler_angles({0, 4.0f * i, 0});
        // The stick goes to rest before the last frame, not after it. That frame still turns the
        // view to 32 degrees and its step still carries the crate; only then does the gun see the
        // stick at rest and let go.
        if (i == 8) w.deflect(std::nullopt);
        w.frames(1);
    }
    ASSERT_FALSE(w.gun->_grabbedObject);
    // The release came after this frame's step, which gave the last velocity.
    const Vector3 swing = w.gun->_pickForce;
    // Without a real sideways speed the next check could pass with both vectors near zero.
    ASSERT_GT(swing.x, 1.0f);
    expect_near(crate.velocity(), swing, 1e-3f, "let go with the velocity it was last given");
    w.frames(1);
    expect_near(crate.velocity(), swing + Vector3(0, -9.81f * k_step, 0), 0.05f, "and flies on under gravity");
}

// The freeze is a release plus kinematic: gravity, rotation and collision mode go back to their
// free values, and the kinematic flag alone keeps the crate in the air.
TEST(PhysGunGrab, ARightClickFreezesTheBodyWhereItIs) {
    PhysGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
    w.deflect();
    w.frames(3);
    ASSERT_TRUE(w.gun->_grabbedObject);
    w.click(1);
    w.frames(1);
    EXPECT_FALSE(w.gun->_grabbedObject);
    EXPECT_TRUE(crate.is_kinematic());
    EXPECT_TRUE(crate.use_gravity());
    EXPECT_FALSE(crate.freeze_rotation());
    EXPECT_EQ(crate.collision_detection(), CollisionDetectionMode::discrete);
    EXPECT_FALSE(w.beam().game_object().active_self());
    const Vector3 at = crate.position();

    // It hangs there while the joystick stays deflected: the next grab
    // waits for a new touch.
    w.frames(10);
    // Ten frames with the stick deflected and the crate still under the crosshair. If the gun did
    // not wait for a new touch, the first of them would grab the crate again and make it dynamic,
    // undoing the freeze.
    EXPECT_TRUE(crate.is_kinematic());
    EXPECT_FALSE(w.gun->_grabbedObject);
    expect_near(crate.position(), at, 1e-5f, "frozen in place");

    w.deflect(std::nullopt);
    // The gun has to see the stick at rest in a frame of its own. Resting and deflecting it
    // between the same two frames would look like one unbroken touch.
    w.frames(1);
    w.deflect();
    w.frames(1);
    EXPECT_EQ(w.gun->_grabbedObject.get(), &crate) << "a new touch grabs it again";
    EXPECT_FALSE(crate.is_kinematic()) << "and makes it dynamic";
}

// The result is start plus wheel, clamped between the smaller and the larger bound. With bounds 10
// and 2, a start of 5 and a turn of -10 give -5, which clamps to 2. The table runs with nothing
// held, since a grab would replace the start value with the hit distance.
TEST(PhysGunWheel, AddsToTheDistanceWithinTheBounds) {
    struct Case {
        const char* what;
        float min, max, start, wheel, want;
    };
    const Case cases[] = {
        {"nothing turned still clamps", 1, 40, 0, 0, 1},
        {"a turn away", 1, 40, 5, 3, 8},
        {"towards", 1, 40, 5, -2.5f, 2.5f},
        {"held at the far end", 1, 40, 39, 3, 40},
        {"held at the near end", 1, 40, 2, -5, 1},
        {"the designer's bounds", 2, 10, 5, 10, 10},
        {"bounds the wrong way round are used in order", 10, 2, 5, -10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        PhysGunWorld w;
        w.gun->_minGrabDistance = c.min;
        w.gun->_maxGrabDistance = c.max;
        // The first frame comes before the start value is set, because the clamp runs every frame,
        // wheel or not, and would already have changed it.
        w.frames(1);
        w.gun->_pickDistance = c.start;
        w.input.push_wheel(0, c.wheel);
        w.frames(1);
        EXPECT_FLOAT_EQ(w.gun->_pickDistance, c.want);
        // Two frames have run by now, so a message given on every frame would count 2 here.
        EXPECT_EQ(log.lines.size(), c.min > c.max ? 1u : 0u) << "the wrong way round is said once: " << log.text();
    }

    // A body caught at 12 m and a turn of +3: 15 m for the following steps,
    // then the next grab takes the hit distance afresh.
    PhysGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 12.5f});
    w.deflect();
    w.frames(2);
    ASSERT_TRUE(w.gun->_grabbedObject);
    const float caught = w.gun->_pickDistance;
    EXPECT_NEAR(caught, 12 - w.camera->near_clip, 1e-3f);
    w.input.push_wheel(0, 3);
    w.frames(1);
    // Within the frame the grab writes the hit distance first and the wheel is added after it. The
    // other way round the turn would be lost before a step could use it.
    EXPECT_NEAR(w.gun->_pickDistance, caught + 3, 1e-3f);
    const float z = crate.position().z;
    w.frames(1);
    // The step covers 0.3 of the 3 m for mass 1. The grab then measures the crate where it now is,
    // so the other 2.1 m are dropped and one turn of the wheel moves the body 0.9 m, not 3.
    EXPECT_NEAR(crate.position().z, z + 0.9f, 1e-3f) << "a step towards 15 m";
    EXPECT_NEAR(w.gun->_pickDistance, caught + 0.9f, 1e-3f) << "and the grab took the new hit distance";
}

// Two fingers on the view feed the wheel, so a pinch moves a held body too.
TEST(PhysGunWheel, AScriptedPinchPushesTheHeldBodyAway) {
    PhysGunWorld w;
    // The pinch is turned into notches by its length in pixels, so the screen size must be fixed
    // for the count below to hold.
    w.input.set_screen_size(1280, 720);
    w.box("Crate", {0, 1.5f, 6});
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [
        {"frame": 0, "joystick": {"/AimJoystick": [0.5, 0]}},
        {"frame": 3, "fingers": [{"id": 1, "phase": "began", "at": [0.5, 0.45]},
                                 {"id": 2, "phase": "began", "at": [0.5, 0.55]}]},
        {"frame": 4, "fingers": [{"id": 1, "phase": "moved", "at": [0.5, 0.4]},
                                 {"id": 2, "phase": "moved", "at": [0.5, 0.6]}]},
        {"frame": 5, "fingers": [{"id": 1, "phase": "ended"}, {"id": 2, "phase": "ended"}]}
    ]})", "pinch.json", script, &error)) << error;
    w.input.set_script(script);
    // Four frames play script frames 0 to 3: the stick catches the crate and both fingers go down,
    // but nothing has moved yet. The next call plays frame 4, the spread.
    w.frames(4);
    ASSERT_TRUE(w.gun->_grabbedObject);
    const float before = w.gun->_pickDistance;
    w.frames(1);  // 72 px farther apart on a 720 px screen: 2 notches, 2 m away
    EXPECT_NEAR(w.gun->_pickDistance, before + 2, 1e-3f);
    w.frames(1);
    // The fingers lift in this frame and add nothing more. The step covers 0.3 × 2 = 0.6 m, and
    // the grab takes the distance from there.
    EXPECT_NEAR(w.gun->_pickDistance, before + 2 * 0.3f, 1e-3f) << "one step's worth of the way before the next grab";
}

TEST(PhysGunBeam, TenBezierPointsEndingATenthShort) {
    PhysGunWorld w;
    // The curve is drawn into the gun's own line, which exists only after a frame has run.
    w.frames(1);
    LineRenderer& line = w.beam();
    w.gun->DrawQuadraticBezierCurve(line, {0, 0, 0}, {1, 2, 0}, {2, 0, 0});
    ASSERT_EQ(line.position_count(), 10);
    for (int i = 0; i < 10; ++i) {
        // The points divide by 10 and not by 9, so t stops at 0.9. From (1 - t)² P0 + 2t(1 - t) P1
        // + t² P2, x is 2t(1 - t) + 2t² = 2t and y is 4t(1 - t); at 0.9 that gives 1.8 and 0.36.
        const float t = i / 10.0f;  // B(t) = (2t, 4t(1 - t), 0) for this triple
        expect_near(line.get_position(i), {2 * t, 4 * t * (1 - t), 0}, 1e-5f);
    }
    expect_near(line.get_position(9), {1.8f, 0.36f, 0}, 1e-5f, "t = 0.9: short of point2");
}

TEST(PhysGunBeam, GlowsFromTheBarrelToTheCaughtPoint) {
    PhysGunWorld w;
    auto backend = std::make_shared<NullRenderBackend>();
    // The null backend keeps the last frame's batches, which lets the test count what was drawn
    // without a window.
    w.scene.service<RenderSystem>().set_backend(backend);
    RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
    w.frames(1);
    LineRenderer& line = w.beam();
    EXPECT_EQ(line.game_object().name(), "PhysGun Pick Line");
    EXPECT_FALSE(line.game_object().active_self());
    EXPECT_FLOAT_EQ(line.start_width, 0.02f);
    EXPECT_FLOAT_EQ(line.end_width, 0.02f);
    EXPECT_TRUE(line.use_world_space);
    ASSERT_TRUE(line.material);
    EXPECT_EQ(line.material->blend, BlendMode::additive);

    w.deflect();
    w.frames(3);
    ASSERT_TRUE(w.gun->_grabbedObject);
    expect_near(line.get_position(0), w.gun->game_object().transform().position(), 1e-4f, "from the barrel");
    // The offset runs from the caught point to the centre of mass, so taking it off the centre
    // gives the point back: 5 - 0.5 = 4.5.
    const Vector3 caught = crate.world_center_of_mass() - w.gun->_pickOffset;
    EXPECT_NEAR(caught.z, 4.5f, 1e-3f) << "the caught point on the front face";
    EXPECT_GT(Vector3::distance(line.get_position(9), caught), 0.01f) << "ends short of it";

    // What the frame drew: the core, the wider glow along it, and two additive spots.
    int lines = 0, spots = 0;
    for (const ImmediateBatch& b : backend->last.immediate) {
        if (b.kind == ImmediateKind::line && b.material->blend == BlendMode::additive) ++lines;
    }
    for (const BillboardBatch& b : backend->last.billboard_batches)
        if (b.material->blend == BlendMode::additive) spots += static_cast<int>(b.count);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(spots, 2);

    w.deflect(std::nullopt);
    w.frames(1);
    lines = spots = 0;
    // Wider than the count above: anything immediate other than text counts, so a piece of the
    // beam left over in another material would show too.
    for (const ImmediateBatch& b : backend->last.immediate) lines += b.kind != ImmediateKind::text;
    EXPECT_EQ(lines, 0) << "nothing drawn once released";
    EXPECT_TRUE(backend->last.billboard_batches.empty()) << "no glow once released";
}

// A held body destroyed by something else leaves the gun idle at once (the
// wheel, a right-click and the joystick at rest find no body to act on), but
// the beam stays where it was last drawn until the next release or grab
// ends it; a gun put away takes it down too.
TEST(PhysGunBeam, StaysAsItWasAfterTheHeldBodyIsDestroyedUntilTheNextReleaseOrGrab) {
    for (const bool put_away : {false, true}) {
        SCOPED_TRACE(put_away ? "the gun put away" : "the next grab and release");
        PhysGunWorld w;
        RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
        w.deflect();
        w.frames(2);
        ASSERT_EQ(w.gun->_grabbedObject.get(), &crate);
        w.scene.destroy(crate.game_object());
        w.frames(2);
        EXPECT_FALSE(w.gun->_grabbedObject);
        LineRenderer& beam = w.beam();
        ASSERT_TRUE(beam.game_object().active_self());
        ASSERT_EQ(beam.position_count(), PhysGun::k_beam_points);
        std::vector<Vector3> drawn;
        for (int i = 0; i < beam.position_count(); ++i) drawn.push_back(beam.get_position(i));

        // Still deflected, then a right-click, then at rest: nothing to let go.
        w.frames(2);
        w.click(1);
        w.frames(2);
        w.deflect(std::nullopt);
        w.frames(2);
        EXPECT_TRUE(beam.game_object().active_self()) << "the beam stays";
        for (int i = 0; i < beam.position_count(); ++i) EXPECT_EQ(beam.get_position(i), drawn[static_cast<size_t>(i)]) << i;

        if (put_away) {
            // No frame runs between this and the check: putting the gun away must hide the beam at
            // once, since a gun that is not active gets no further update to do it in.
            w.gun->game_object().set_active(false);
            EXPECT_FALSE(beam.game_object().active_self());
            continue;
        }
        RigidBody& next = w.box("Next", {0, 1.5f, 8});
        w.deflect();
        w.frames(2);
        ASSERT_EQ(w.gun->_grabbedObject.get(), &next);
        EXPECT_TRUE(beam.game_object().active_self());
        // The front face moves from 4.5 to 7.5, and at t = 0.9 the end point has a weight of 0.81,
        // so it alone shifts the last point by about 2.4 m. A margin of 1 tells a fresh curve from
        // the old one.
        EXPECT_GT(beam.get_position(9).z, drawn[9].z + 1) << "drawn anew to the new body";
        w.deflect(std::nullopt);
        w.frames(1);
        EXPECT_FALSE(beam.game_object().active_self()) << "the release takes it down";
    }
}

// ---- bad data --------------------------------------------------------------------------

TEST(PhysGunFaults, OneMessageEachAndNothingBreaks) {
    {
        SCOPED_TRACE("no aim joystick");
        LogCapture log;
        PhysGunWorld w;
        w.gun->aimJoystick = nullptr;
        w.box("Crate", {0, 1.5f, 5});
        w.frames(5);
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains("/View/Gun: PhysGun: aimJoystick is not set")) << log.text();
        EXPECT_FALSE(w.gun->_grabbedObject);
    }
    {
        SCOPED_TRACE("no main camera");
        LogCapture log;
        PhysGunWorld w;
        // The gun finds its camera by tag, so taking the tag off the view is enough to leave the
        // scene without a main camera.
        w.view->set_tag("Untagged");
        w.box("Crate", {0, 1.5f, 5});
        w.deflect();
        w.frames(5);
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains("there is no main camera")) << log.text();
        EXPECT_FALSE(w.gun->_grabbedObject);
    }
    {
        SCOPED_TRACE("a distance that is not a number");
        LogCapture log;
        PhysGunWorld w;
        RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
        w.deflect();
        w.frames(2);
        // Set between frames, so the next step is the first to meet it, before a grab can replace
        // it with a fresh hit distance.
        w.gun->_pickDistance = NAN;
        w.frames(5);
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains("_pickDistance nan is not a finite number")) << log.text();
        EXPECT_TRUE(std::isfinite(w.gun->_pickDistance));
        EXPECT_TRUE(crate.position().is_finite());
        EXPECT_NEAR(crate.position().z, 5, 0.05f) << "held where it was";
    }
    {
        SCOPED_TRACE("bounds that are not numbers");
        LogCapture log;
        PhysGunWorld w;
        w.gun->_maxGrabDistance = INFINITY;
        w.gun->_minGrabDistance = NAN;
        // A turn of 100 goes far past any usual bound, so the result shows which upper limit is in
        // force. Both bounds are bad, yet a single message covers them.
        w.input.push_wheel(0, 100);
        w.frames(3);
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_FLOAT_EQ(w.gun->_pickDistance, 40) << "the defaults stand in";
    }
    {
        SCOPED_TRACE("the held body destroyed by something else");
        LogCapture log;
        PhysGunWorld w;
        RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
        w.deflect();
        w.frames(2);
        ASSERT_TRUE(w.gun->_grabbedObject);
        w.scene.destroy(crate.game_object());
        w.frames(3);
        EXPECT_FALSE(w.gun->_grabbedObject);
        EXPECT_TRUE(w.beam().game_object().active_self()) << "the beam stays until the next release or grab";
        // The stick has been deflected all along. Losing a body this way does not ask for a new
        // touch, unlike the right-click freeze.
        w.box("Next", {0, 1.5f, 5});
        w.frames(2);
        EXPECT_TRUE(w.gun->_grabbedObject) << "and the gun grabs again";
        EXPECT_TRUE(log.lines.empty()) << log.text();
    }
    {
        SCOPED_TRACE("a gun put away lets go");
        PhysGunWorld w;
        RigidBody& crate = w.box("Crate", {0, 1.5f, 5});
        w.deflect();
        w.frames(2);
        w.gun->game_object().set_active(false);
        EXPECT_TRUE(crate.use_gravity());
        EXPECT_FALSE(w.beam().game_object().active_self());
    }
}

TEST(PhysGunFaults, TwoGunsOnOneLineAreToldAtLoadAndTheLaterMakesItsOwn) {
    const char* level = R"({"objects": [
  {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Stick", "components": [{"type": "Joystick"}]},
  {"name": "Beam", "components": [{"type": "LineRenderer"}]},
  {"name": "A", "components": [{"type": "PhysGun", "aimJoystick": "@/Stick", "_pickLine": "@/Beam"}]},
  {"name": "B", "components": [{"type": "PhysGun", "aimJoystick": "@/Stick", "_pickLine": "@/Beam",
                                "_minGrabDistance": 50}]},
  {"name": "C", "components": [{"type": "PhysGun"}]}
]})";
    register_engine_and_game();
    // Captures from before the load on, so the empty log at the end also shows that load warnings
    // come back in the result and are not logged as well.
    LogCapture log;
    Scene scene;
    const LoadResult r = load_level_text(scene, level, "guns.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& s : r.warnings) all += s + "\n";
    ASSERT_EQ(r.warnings.size(), 3u) << all;
    EXPECT_EQ(r.warnings[0], "guns.json:6: /B: PhysGun: _minGrabDistance 50 is above _maxGrabDistance 40: the gun uses "
                             "them the other way round");
    EXPECT_EQ(r.warnings[1], "guns.json:6: /B: PhysGun: _pickLine /Beam is already the beam of the PhysGun on /A: "
                             "this gun makes a beam of its own");
    EXPECT_EQ(r.warnings[2], "guns.json:8: /C: PhysGun: aimJoystick is not set: the gun never grabs");

    for (int i = 0; i < 5; ++i) scene.frame(k_step);
    PhysGun* a = scene.find("A")->get_component<PhysGun>();
    PhysGun* b = scene.find("B")->get_component<PhysGun>();
    // A comes first in the level and keeps the shared line; B, the later one, gives way and makes
    // another once frames run.
    EXPECT_EQ(a->_pickLine->game_object().name(), "Beam");
    ASSERT_TRUE(b->_pickLine);
    EXPECT_EQ(b->_pickLine->game_object().name(), "PhysGun Pick Line") << "B made its own";
    // C still has no joystick while these frames run. The same fault set from code is logged by
    // the running gun, but here the load has already reported it.
    EXPECT_TRUE(log.lines.empty()) << "said at load, not again: " << log.text();
}

}  // namespace
