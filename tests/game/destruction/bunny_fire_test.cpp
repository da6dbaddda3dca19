// Fireballs that reach a bunny's damage zone set the bunny burning: the
// destructible world calls the zone by its operations' names.

#include <gtest/gtest.h>

#include "engine/nav/navigation.h"
#include "engine/physics/sphere_collider.h"
#include "game/destruction/flame_script.h"
#include "tests/game/enemies/bunny_world.h"

namespace warren::test {
namespace {

TEST(BunnyFire, AFireballOnABunnyZoneSetsItBurningAndHurtsIt) {
    // Each kind of collider gets its own world, so a bunny set alight in the first pass cannot
    // make the second one succeed.
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "trigger fireball" : "solid fireball");
        BunnyWorld w;
        Navigation::of(w.scene).bake();
        Bunny b = w.bunny_at({0, 0, 0});
        w.frames(2);
        // Without this the loop below could end at once and prove nothing.
        ASSERT_FALSE(b.kb->in_burning);
        GameObject& ball = w.scene.create_object("Fireball");
        ball.transform().set_position(b.body->transform().position() + Vector3{0, 0.6f, 0});
        auto& col = ball.add_component<SphereCollider>();
        col.set_radius(0.1f);
        col.set_trigger(trigger);
        ball.add_component<RigidBody>().set_mass(0.2f);
        // The flame's own damage is zero, so the loss of 100 checked below cannot come from this
        // value.
        ball.add_component<flame_script>().dmg = 0;
        const int32_t health = b.kb->health;
        // Stops at the first burning frame, 40 at most, so health is read close to ignition. The
        // check still allows a larger loss, since burning may already have cost more.
        for (int i = 0; i < 40 && !b.kb->in_burning; ++i) w.frames(1);
        EXPECT_TRUE(b.kb->in_burning);
        EXPECT_TRUE(b.fire->active_self());
        EXPECT_LE(b.kb->health, health - 100) << "take_dmg(100) after Burn_me";
        EXPECT_TRUE(ball.get_component<RigidBody>()->is_kinematic()) << "the fireball stays where it touched";
    }
}

}  // namespace
}  // namespace warren::test
