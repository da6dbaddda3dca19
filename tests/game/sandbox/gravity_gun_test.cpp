// The keyboard-and-mouse gravity gun on a real Bullet world: E picks up and
// drops, the kinematic glide towards the holder, the fixed throw.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "game/sandbox/gravity_gun.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Plays the gravity gun through whole frames of a physics scene and checks the held body's
// position, velocity and flags after each stage. The gun and its holder are both children of the
// view, so turning the view moves the pick ray and the carry point together. Input is queued first
// and takes effect in the next frame, which is why a press or click is followed by a frames call
// before grabbedRB is read.
struct GravityGunWorld : SandboxWorld {
    GravityGun* gun = nullptr;
    GameObject* holder = nullptr;
    explicit GravityGunWorld(float step = k_step) : SandboxWorld(step) {
        GameObject& g = scene.create_object("Gun", view);
        gun = &g.add_component<GravityGun>();
        holder = &scene.create_object("Holder", view);
        holder->transform().set_local_position({0, -0.2f, 2});
        gun->cam = Ref<Camera>(camera);
        gun->objectHolder = Ref<GameObject>(holder);
    }
    Vector3 holder_at() const { return holder->transform().position(); }
};

void expect_near(const Vector3& a, const Vector3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(GravityGunGlide, EachFrameClosesFrameTimeTimesLerpSpeedOfTheDistance) {
    // share is frame × lerpSpeed held to at most 1: 1/60 × 10 gives 1/6, 0.02 × 5 gives 0.1, and
    // 0.1 × 10 gives 1. The last case fits five 0.02 s steps into one frame.
    struct Case { float frame, step, lerp, share; };
    const Case cases[] = {
        {1 / 60.0f, 1 / 60.0f, 10, 1 / 6.0f},  // 60 frames a second
        {0.02f, 0.02f, 5, 0.1f},
        {0.1f, 0.02f, 10, 1},                   // 10 frames a second or fewer: onto the holder at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", lerpSpeed " << c.lerp);
        GravityGunWorld w(c.step);
        w.gun->lerpSpeed = c.lerp;
        RigidBody& crate = w.box("Crate", {0, 0.5f, 6}, 3, false);
        w.look_at({0, 0.5f, 6});
        w.frames(3, c.frame);  // settled on the floor
        const Quaternion turned = crate.rotation();
        w.press(Key::e);
        w.frames(1, c.frame);
        ASSERT_EQ(w.gun->grabbedRB.get(), &crate);
        EXPECT_TRUE(crate.is_kinematic());
        w.frames(1, c.frame);  // the first move is on its way
        for (int i = 0; i < 4; ++i) {
            const float before = Vector3::distance(crate.position(), w.holder_at());
            w.frames(1, c.frame);
            const float after = Vector3::distance(crate.position(), w.holder_at());
            // The share is taken of what is left, so the distance shrinks by a constant factor: at
            // 1/6, 6 m becomes 5 m and then about 4.17 m. With a share of 1 the distance must be
            // zero to within a millimetre.
            EXPECT_NEAR(after, before * (1 - c.share), 1e-3f) << "frame " << i;
        }
        EXPECT_LT(Quaternion::angle(crate.rotation(), turned), 0.01f) << "its rotation is left alone";
    }
}

TEST(GravityGunThrow, AClickAddsTheSameVelocityForAnyMass) {
    for (float mass : {1.0f, 50.0f}) {
        SCOPED_TRACE(testing::Message() << "mass " << mass);
        GravityGunWorld w;
        // Pitch and yaw together give the view direction a part on each axis, so a throw along a
        // world axis would not pass.
        w.view->transform().set_euler_angles({-10, 30, 0});
        RigidBody& crate = w.box("Crate", w.view->transform().position() + w.view->transform().forward() * 4, mass);
        w.press(Key::e);
        w.frames(1);
        ASSERT_EQ(w.gun->grabbedRB.get(), &crate);
        EXPECT_GT(SandboxWorld::emission(crate).g, 0.3f) << "it glows while held";
        w.frames(40);  // carried to the holder and at rest there
        expect_near(crate.position(), w.holder_at(), 1e-3f);
        w.click(0);
        w.frames(1);
        EXPECT_EQ(w.gun->grabbedRB.get(), nullptr);
        EXPECT_FALSE(crate.is_kinematic());
        EXPECT_EQ(SandboxWorld::emission(crate), w.paint->emission);
        w.frames(1);  // the step that takes the throw
        const Vector3 forward = w.camera->transform().forward();
        // Thrown with a fixed impulse, the 50 kg crate would reach a fiftieth of the speed of the
        // 1 kg one; both must reach 20.
        expect_near(crate.velocity(), forward * 20, 1e-2f, "20 m/s along the view");
    }
}

TEST(GravityGunPick, EPicksUpAndDropsOnlyTheBodyOnTheHitObject) {
    GravityGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 5}, 2, false);
    // A body whose collider sits on a child: the child has no body of its own.
    RigidBody& cart = w.box("Cart", {3, 1.5f, 5}, 2);
    // Shrunk to a centimetre, the cart's own collider lies inside the one on Side, so the ray
    // meets the child first.
    cart.game_object().get_component<BoxCollider>()->set_size({0.01f, 0.01f, 0.01f});
    GameObject& side = w.scene.create_object("Side", &cart.game_object());
    side.add_component<BoxCollider>();

    w.look_at({3, 1.5f, 5});
    w.press(Key::e);
    w.frames(1);
    EXPECT_EQ(w.gun->grabbedRB.get(), nullptr) << "a rigid body on a parent is not found";
    EXPECT_FALSE(cart.is_kinematic());

    w.look_at({0, 1.5f, 5});
    w.frames(5);
    w.press(Key::e);
    w.frames(1);
    ASSERT_EQ(w.gun->grabbedRB.get(), &crate);
    w.frames(20);
    w.press(Key::e);
    w.frames(1);
    EXPECT_EQ(w.gun->grabbedRB.get(), nullptr);
    EXPECT_FALSE(crate.is_kinematic()) << "dropped";
    w.frames(10);
    EXPECT_LT(crate.velocity().y, -1.0f) << "it falls";

    // A throw and a new pick in the same frame.
    w.frames(40);  // on the floor, below the crosshair
    w.press(Key::e);
    w.frames(1);
    ASSERT_FALSE(w.gun->grabbedRB) << "nothing under the crosshair any more";
    w.frames(30);
    w.look_at(crate.position());
    w.press(Key::e);
    w.frames(1);
    ASSERT_EQ(w.gun->grabbedRB.get(), &crate);
    w.frames(20);
    // The holder turns with the view, but the crate is still where the holder was before the turn,
    // so this puts it under the crosshair.
    w.look_at(w.holder_at());
    // Both inputs arrive in one frame, and the order in which the gun takes them shows in the
    // result: with E first, the crate would be dropped and grabbedRB would end empty. The throw
    // has to clear the hand before E can pick.
    w.click(0);
    w.press(Key::e);
    w.frames(1);
    EXPECT_EQ(w.gun->grabbedRB.get(), &crate) << "thrown, then caught again under the crosshair";
}

TEST(GravityGunFaults, WithoutCamOrHolderItDoesNothingAndSaysSoOnce) {
    LogCapture log;
    GravityGunWorld w;
    RigidBody& crate = w.box("Crate", {0, 1.5f, 4});
    w.gun->objectHolder = nullptr;
    for (int i = 0; i < 3; ++i) {
        w.press(Key::e);
        w.frames(2);
    }
    EXPECT_FALSE(w.gun->grabbedRB);
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("/View/Gun: GravityGun: objectHolder is not set")) << log.text();

    // The held body destroyed: the next E picks again.
    w.gun->objectHolder = Ref<GameObject>(w.holder);
    w.press(Key::e);
    w.frames(1);
    ASSERT_EQ(w.gun->grabbedRB.get(), &crate);
    // Destroying the held body has to empty the gun's hand; a stale hold would make the next E a
    // drop instead of a pick.
    w.scene.destroy(crate.game_object());
    w.frames(2);
    RigidBody& next = w.box("Next", {0, 1.5f, 4});
    w.frames(1);
    w.press(Key::e);
    w.frames(1);
    EXPECT_EQ(w.gun->grabbedRB.get(), &next);
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

}  // namespace
