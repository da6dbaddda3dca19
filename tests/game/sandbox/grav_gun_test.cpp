// The touch gravity gun on a real Bullet world: the caught point pinned to
// the view ray within one step, the desktop turn with R and the mouse, the
// catch rules and the release.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "game/sandbox/grav_gun.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

struct GravGunWorld : SandboxWorld {
    GravGun* gun = nullptr;
    GravGunWorld() {
        GameObject& g = scene.create_object("Gun", view);
        gun = &g.add_component<GravGun>();
        gun->camJoystick = Ref<Joystick>(stick);
    }
    RigidBody* held() { return reflected<Ref<RigidBody>>(*gun, "rigidbody").get(); }
    // Where the caught point is now and where it is being held.
    Vector3 caught_point(RigidBody& body) {
        return body.position() + body.transform().transform_vector(reflected<Vector3>(*gun, "hitOffsetLocal"));
    }
    Vector3 target() {
        const Ray ray = gun->CenterRay();
        return ray.origin + ray.direction * reflected<float>(*gun, "currentGrabDistance");
    }
};

void expect_near(const Vector3& a, const Vector3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// One step's gravity is the only error left after a step: v += g h, x += v h.
const Vector3 k_sag{0, -9.81f * k_step * k_step, 0};

TEST(GravGunHold, TheCaughtPointReachesItsTargetInOneStepWhateverTheMass) {
    for (float mass : {1.0f, 100.0f}) {
        SCOPED_TRACE(testing::Message() << "mass " << mass);
        GravGunWorld w;
        // A plank, scaled and turned, caught off its centre.
        RigidBody& plank = w.box("Plank", {0.4f, 1.5f, 4}, mass, false, {1, 1, 1});
        plank.game_object().transform().set_local_scale({2, 0.3f, 1});
        plank.game_object().transform().set_euler_angles({0, 20, 10});
        w.deflect();
        w.frames(1);
        ASSERT_EQ(w.held(), &plank);
        EXPECT_EQ(plank.interpolation(), RigidbodyInterpolation::interpolate);
        const Vector3 caught_at = w.caught_point(plank);
        expect_near(caught_at, w.target(), 1e-3f, "caught on the view ray");

        // The view swings; each step the point lands on the new target.
        for (int i = 1; i <= 5; ++i) {
            w.view->transform().set_euler_angles({-3.0f * i, 6.0f * i, 0});
            const Vector3 want = w.target();
            w.frames(1);
            expect_near(w.caught_point(plank), want + k_sag, 2e-4f, "on target after the step");
        }
        // Still, and R not held: it stays on the ray and does not spin.
        for (int i = 0; i < 10; ++i) w.frames(1);
        expect_near(w.caught_point(plank), w.target() + k_sag, 2e-4f);
        expect_near(plank.angular_velocity(), Vector3::zero(), 1e-4f, "no spin of its own");
    }
}

TEST(GravGunHold, RAndTheMouseTurnTheBodyAboutTheHeldPoint) {
    GravGunWorld w;
    w.view->transform().set_euler_angles({10, -15, 0});  // the gun's axes are not the world's
    const Vector3 ahead = w.view->transform().position() + w.view->transform().forward() * 4;
    RigidBody& crate = w.box("Crate", ahead, 3, false, {0.8f, 0.8f, 0.8f});
    w.deflect();
    w.frames(2);
    ASSERT_EQ(w.held(), &crate);

    w.input.push_key(Key::r, true);
    w.input.push_mouse_motion(30, 20);  // "Mouse X" 3, "Mouse Y" 2
    w.frames(1);
    GravGunTurn& gathered = reflected<GravGunTurn>(*w.gun, "rotationInput");
    EXPECT_FLOAT_EQ(gathered.x, 3);
    EXPECT_FLOAT_EQ(gathered.y, 2);

    const Transform& gun = w.gun->transform();
    const Quaternion turn = Quaternion::angle_axis(-3, gun.up()) * Quaternion::angle_axis(2, gun.right());
    const Quaternion before = crate.rotation();
    const Vector3 want = w.target();
    w.frames(1);  // the step turns it, then carries it
    EXPECT_LT(Quaternion::angle(crate.rotation(), turn * before), 0.01f) << "turned by -3 about up, after 2 about right";
    EXPECT_NEAR(Quaternion::angle(crate.rotation(), before), Quaternion::angle(turn, Quaternion::identity()), 0.01f);
    EXPECT_FLOAT_EQ(gathered.x, 0) << "the gathered input is used once";
    EXPECT_FLOAT_EQ(gathered.y, 0);
    expect_near(w.caught_point(crate), want + k_sag, 2e-4f, "the held point is on target, turned or not");
    expect_near(crate.angular_velocity(), Vector3::zero(), 1e-4f);

    // Without R the mouse turns nothing.
    w.input.push_key(Key::r, false);
    w.input.push_mouse_motion(50, 0);
    w.frames(1);
    EXPECT_FLOAT_EQ(gathered.x, 0);
}

TEST(GravGunHold, CatchesOnlyFreeBodiesAndLetsGoWithTheVelocity) {
    GravGunWorld w;
    RigidBody& frozen = w.box("Frozen", {0, 1.5f, 4});
    frozen.set_kinematic(true);
    RigidBody& crate = w.box("Crate", {3, 1.5f, 4}, 2, false);
    crate.set_interpolation(RigidbodyInterpolation::none);
    w.deflect();
    w.frames(3);
    EXPECT_EQ(w.held(), nullptr) << "a kinematic body is not caught";
    EXPECT_EQ(SandboxWorld::emission(frozen), w.paint->emission);

    w.look_at({3, 1.5f, 4});  // sweeping onto a free crate while still touching
    w.frames(1);
    ASSERT_EQ(w.held(), &crate);
    EXPECT_GT(SandboxWorld::emission(crate).r, 0.2f) << "the held body glows";

    // Swing and let go while still swinging: it flies on with the velocity
    // of the last step.
    for (int i = 1; i <= 5; ++i) {
        w.look_at({3 + 0.4f * i, 1.5f, 4});
        if (i == 5) w.deflect(std::nullopt);
        w.frames(1);
    }
    EXPECT_EQ(w.held(), nullptr);
    EXPECT_EQ(crate.interpolation(), RigidbodyInterpolation::none) << "its own setting back";
    EXPECT_EQ(SandboxWorld::emission(crate), w.paint->emission);
    const Vector3 v = crate.velocity();
    EXPECT_GT(v.x, 2.0f) << "swung sideways";
    w.frames(1);
    expect_near(crate.velocity(), v + Vector3(0, -9.81f * k_step, 0), 0.01f, "and it flies on");
}

TEST(GravGunFaults, NothingToHoldWithoutAJoystickOrAFreshBody) {
    LogCapture log;
    GravGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 4});
    w.gun->camJoystick = nullptr;
    w.frames(4);
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("/View/Gun: GravGun: camJoystick is not set")) << log.text();

    w.gun->camJoystick = Ref<Joystick>(w.stick);
    w.deflect();
    w.frames(2);
    ASSERT_EQ(w.held(), &crate);
    w.scene.destroy(crate.game_object());
    w.frames(3);
    EXPECT_EQ(w.held(), nullptr) << "a destroyed body counts as none";
    RigidBody& next = w.box("Next", {0, 1.5f, 4});
    w.frames(2);
    EXPECT_EQ(w.held(), &next) << "and the gun catches again";
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

}  // namespace
