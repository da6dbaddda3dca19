// The shot queue on the real physics world: one ray per shot, answered by
// the tag of the collider hit. Each effect pool holds one element whose
// sound is named after the pool, so the recorded plays tell which effects a
// shot asked for, in order; pushes are read as the speed the blast gives a
// 1 kg body without gravity in the following physics step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/sphere_collider.h"
#include "engine/physics/rigid_body.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/hits/shoot_handle.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using ShootHandle = HitsFixture;

// A yard with a target at the origin, every pool, and the queue.
struct Range : EffectScene {
    shoot_handle* queue = nullptr;

    Range() {
        recyle_inst& p = every_particle_pool();
        p.blood_decals = decals(1);
        p.blood_decals_count = 1;
        queue = &scene.create_object("ShootHandle").add_component<shoot_handle>();
        frames(1);
        plays();
    }

    // A 1 m box at `at`; a loose 1 kg body without gravity when `loose`.
    GameObject& box(const std::string& name, const std::string& tag, const Vector3& at, bool loose, GameObject* parent = nullptr) {
        GameObject& o = scene.create_object(name, parent);
        o.transform().set_position(at);
        o.set_tag(tag);
        o.add_component<BoxCollider>().set_size({1, 1, 1});
        if (loose) {
            auto& body = o.add_component<RigidBody>();
            body.set_mass(1);
            body.set_use_gravity(false);
        }
        return o;
    }
};

enum class Target { none, wall, loose, child_of_loose, prop, zone, can };

struct HitCase {
    const char* name;
    Target target;
    const char* tag;
    int dmg;
    std::vector<std::string> plays;  // effect sounds, then the can's explosion
    float push;                      // newtons on the hit body (or its parent); -1: no body
    int health;                      // the prop's current_health or the head's strength after; -1: none
};

TEST_F(ShootHandle, EachTagGetsItsAnswer) {
    const HitCase cases[] = {
        {"a ray into the sky", Target::none, "", 25, {}, -1, -1},
        {"an untagged wall: stone", Target::wall, "Untagged", 25, {"stone0"}, -1, -1},
        {"stone", Target::wall, "stone", 25, {"stone0"}, -1, -1},
        {"dirt", Target::wall, "dirt", 25, {"dirt0"}, -1, -1},
        {"metall, damage 9: no push", Target::loose, "metall", 9, {"metall0"}, 0, -1},
        {"metall, damage 10", Target::loose, "metall", 10, {"metall0"}, 1, -1},
        {"metall, damage 19: whole tens", Target::loose, "metall", 19, {"metall0"}, 1, -1},
        {"metall, damage 25", Target::loose, "metall", 25, {"metall0"}, 2, -1},
        {"metall without a body", Target::wall, "metall", 25, {"metall0"}, -1, -1},
        {"metall on a child of the body: effect only", Target::child_of_loose, "metall", 25, {"metall0"}, 0, -1},
        {"wood without destory_simple: effect only", Target::loose, "wood", 25, {"wood0"}, 0, -1},
        {"wood with destory_simple: pushed by dmg, then damaged", Target::prop, "wood", 25, {"wood0"}, 25, 75},
        {"body: the zone's damage, then blood", Target::zone, "body", 25, {"blood0"}, -1, 50},
        {"petrol: the metal effect, then the explosion", Target::can, "petrol", 25, {"metall0", "boom"}, -1, -1},
        {"glass: nothing", Target::loose, "glass", 25, {}, 0, -1},
        {"metall_door: nothing", Target::loose, "metall_door", 25, {}, 0, -1},
        {"a tag differing in case: nothing", Target::loose, "Wood", 25, {}, 0, -1},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Range r;
        const Vector3 at{0, 1, 0};
        RigidBody* body = nullptr;
        destory_simple* prop = nullptr;
        bunny_receive_dmg* zone = nullptr;
        switch (c.target) {
            case Target::none: break;
            case Target::wall: r.box("Target", c.tag, at, false); break;
            case Target::loose: body = r.box("Target", c.tag, at, true).get_component<RigidBody>(); break;
            case Target::child_of_loose: {
                GameObject& parent = r.box("Parent", "Untagged", at + Vector3{0, 0, 3}, true);
                parent.get_component<BoxCollider>()->set_enabled(false);
                r.box("Target", c.tag, at, false, &parent);
                body = parent.get_component<RigidBody>();
                break;
            }
            case Target::prop: {
                GameObject& o = r.box("Target", c.tag, at, true);
                body = o.get_component<RigidBody>();
                prop = &o.add_component<destory_simple>();
                prop->current_health = 100;
                break;
            }
            case Target::zone: {
                zone = &r.box("Target", c.tag, at, false).add_component<bunny_receive_dmg>();
                zone->is_head = true;  // a head counts twice against its own strength, which needs no bunny
                zone->head_break_force = 100;
                break;
            }
            case Target::can: {
                GameObject& o = r.box("Target", c.tag, at, false);
                auto& can = o.add_component<petrol_can>();
                GameObject& ball = r.scene.create_template("Fireball");
                ball.add_component<timer_destroy>().ticks = 500;
                GameObject& sphere = r.scene.create_object("Sphere", &ball);
                sphere.add_component<SphereCollider>().set_radius(0.2f);
                sphere.add_component<RigidBody>().set_mass(1);
                GameObject& carrier = r.scene.create_template("Boom");
                carrier.add_component<AudioSource>();
                can.fire_ball = Ref<GameObject>(&ball);
                can.fireball_count = 1;
                can.force = 1;
                can.explosion = named_clip("boom");
                can.Audio_on = Ref<GameObject>(&carrier);
                break;
            }
        }
        r.frames(1);
        r.plays();
        const Vector3 from{-10, 1, 0};
        r.queue->shoot(from, {1, 0, 0}, c.dmg);
        EXPECT_EQ(r.plays(), c.plays);
        r.frames(1);  // the blast acts in the next physics step
        if (body) {
            EXPECT_NEAR(body->velocity().magnitude(), c.push * k_dt, 2e-3f) << "push of " << c.push << " N";
        }
        if (prop) {
            EXPECT_EQ(prop->current_health, c.health);
        }
        if (zone) {
            EXPECT_EQ(zone->head_break_force, c.health);
        }
        if (!c.plays.empty() && c.plays[0] != "boom") {
            // The effect sits on the hit and faces back along the ray.
            const std::string pool = c.plays[0].substr(0, c.plays[0].size() - 1);
            const GameObject* fx = r.scene.find("Effects/" + c.plays[0]);
            ASSERT_NE(fx, nullptr) << pool;
            expect_near(fx->transform().position(), {-0.5f, 1, 0}, 1e-3f, "effect position");
            expect_near(fx->transform().forward(), {-1, 0, 0}, 1e-4f, "effect facing");
        }
    }
}

TEST_F(ShootHandle, ResolvesEveryPendingShotInTheNextPassFromWhereItWasFired) {
    Range r;
    r.box("Stone", "stone", {0, 1, 0}, false);
    r.box("Dirt", "dirt", {0, 1, 5}, false);
    r.box("Wood", "wood", {0, 1, 10}, false);
    r.frames(1);
    r.plays();
    r.frames(1);
    EXPECT_EQ(r.plays(), std::vector<std::string>{}) << "a pass with nothing pending does nothing";

    // Registered between passes, as the fire sequences do after the updates.
    r.queue->register_shoot({-10, 1, 10}, {1, 0, 0}, 5);
    r.queue->register_shoot({-10, 1, 0}, {2, 0, 0}, 5);  // any length
    r.queue->register_shoot({-10, 1, 5}, {1, 0, 0}, 5);
    EXPECT_EQ(r.queue->pending().size(), 3u);
    EXPECT_EQ(r.plays(), std::vector<std::string>{}) << "registering casts nothing";
    r.frames(1);
    EXPECT_EQ(r.plays(), (std::vector<std::string>{"wood0", "stone0", "dirt0"})) << "in registration order";
    EXPECT_TRUE(r.queue->pending().empty());
    const size_t kept = r.queue->pending().capacity();
    r.queue->register_shoot({-10, 1, 0}, {1, 0, 0}, 5);
    r.frames(1);
    EXPECT_EQ(r.queue->pending().capacity(), kept) << "the same list is reused";
}

TEST_F(ShootHandle, TakesThePoolsTaggedRycleAndSaysOnceWhatAHitLacks) {
    LogCapture log;
    Range r;
    EXPECT_EQ(r.queue->recyle_particles_performance, Ref<GameObject>(&r.pools().game_object()));
    r.box("Zone", "body", {0, 1, 0}, false);  // a "body" without its damage zone
    r.frames(1);
    for (int i = 0; i < 3; ++i) r.queue->shoot({-10, 1, 0}, {1, 0, 0}, 5);
    r.queue->shoot({-10, 1, 0}, {0, 0, 0}, 5);                // no direction
    r.queue->shoot({-10, NAN, 0}, {1, 0, 0}, 5);              // no origin
    EXPECT_EQ(log.count("/Zone", "bunny_receive_dmg"), 1u) << log.text();
    EXPECT_EQ(log.count("is no ray"), 1u) << log.text();
    EXPECT_EQ(r.plays(), (std::vector<std::string>{"blood0", "blood0", "blood0"})) << "the blood still shows";
}

}  // namespace
