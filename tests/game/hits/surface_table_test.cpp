// The surface table walked row by row: each source of a hit (a shot, the
// axe's blade, the debug probe, a fireball) meets an object of the row's tag
// that carries every receiver a hit can reach (a bunny's damage zone, a
// breakable prop, a petrol can and a loose body), and the test reads back
// which effect the pools played and which receiver the hit reached. A new
// row is walked with no new case.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/sphere_collider.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/flame_script.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/killer_bunny.h"
#include "game/hits/debug_hit_effects.h"
#include "game/hits/shoot_handle.h"
#include "game/hits/surface_table.h"
#include "game/weapons/crowbar_hit.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using SurfaceTable = HitsFixture;

constexpr int32_t k_dmg = 25;
constexpr int32_t k_health = 1000;

const char* effect_name(impact_effect e) {
    switch (e) {
        case impact_effect::none: return "";
        case impact_effect::stone: return "stone";
        case impact_effect::dirt: return "dirt";
        case impact_effect::wood: return "wood";
        case impact_effect::metall: return "metall";
        case impact_effect::glass: return "glass";
        case impact_effect::blood: return "blood";
    }
    return "?";
}

// Which receiver an operation reaches.
enum class Receiver { none, bunny, can, prop, body };
Receiver receiver_of(hit_operation op) {
    switch (op) {
        case hit_operation::none: return Receiver::none;
        case hit_operation::take_dmg:
        case hit_operation::Burn_me: return Receiver::bunny;
        case hit_operation::explosion_on: return Receiver::can;
        case hit_operation::push: return Receiver::body;
        case hit_operation::Receive_DMG:
        case hit_operation::current_health:
        case hit_operation::Destroyy: return Receiver::prop;
    }
    return Receiver::none;
}

// The four sources, the pools with one element of each kind, and a target
// 1 m wide at the origin that carries every receiver.
struct Yard : EffectScene {
    shoot_handle* queue = nullptr;
    crowbar_hit* blade = nullptr;
    debug_hit_effects* probe = nullptr;
    flame_script* fireball = nullptr;
    GameObject* target = nullptr;
    BoxCollider* collider = nullptr;
    RigidBody* body = nullptr;
    bunny_receive_dmg* zone = nullptr;
    killer_bunny* bunny = nullptr;
    destory_simple* prop = nullptr;

    explicit Yard(const std::string& tag) {
        every_particle_pool();

        queue = &scene.create_object("ShootHandle").add_component<shoot_handle>();
        GameObject& b = scene.create_object("Blade");
        b.transform().set_position({-1, 0, 0});
        blade = &b.add_component<crowbar_hit>();
        blade->dmg = k_dmg;
        probe = &scene.create_object("Probe").add_component<debug_hit_effects>();
        GameObject& ball = scene.create_object("Fireball");
        ball.set_tag("fireball");
        ball.transform().set_position({-5, 0, 0});
        ball.add_component<RigidBody>().set_use_gravity(false);
        fireball = &ball.add_component<flame_script>();
        fireball->dmg = k_dmg;

        GameObject& bunny_obj = scene.create_object("Bunny");
        bunny_obj.set_active(false);  // only its health and its fire are read
        bunny = &bunny_obj.add_component<killer_bunny>();
        bunny->health = k_health;

        // The can throws plain spheres, which answer no surface.
        GameObject& thrown = scene.create_template("Thrown");
        thrown.add_component<timer_destroy>().ticks = 500;
        GameObject& sphere = scene.create_object("Sphere", &thrown);
        sphere.add_component<SphereCollider>().set_radius(0.05f);
        sphere.add_component<RigidBody>().set_mass(1);
        GameObject& carrier = scene.create_template("Boom");
        carrier.add_component<AudioSource>();

        Scene::BuildScope build(scene);
        target = &scene.create_object("Target");
        target->set_tag(tag);
        collider = &target->add_component<BoxCollider>();
        collider->set_size({1, 1, 1});
        body = &target->add_component<RigidBody>();
        body->set_mass(1);
        body->set_use_gravity(false);
        zone = &target->add_component<bunny_receive_dmg>();
        zone->bunny_main = Ref<GameObject>(&bunny_obj);
        prop = &target->add_component<destory_simple>();
        prop->current_health = k_health;
        prop->break_sound = named_clip("crack");
        auto& can = target->add_component<petrol_can>();
        can.fire_ball = Ref<GameObject>(&thrown);
        can.fireball_count = 1;
        can.explosion = named_clip("boom");
        can.Audio_on = Ref<GameObject>(&carrier);
    }

    void hit(hit_source s) {
        switch (s) {
            case hit_source::shot: queue->shoot({-10, 0, 0}, {1, 0, 0}, k_dmg); break;
            case hit_source::blade: blade->blow(*collider, {-0.5f, 0, 0}); break;
            case hit_source::probe: probe->request_for_tag(target->tag(), {-0.5f, 0, 0}, {-1, 0, 0}); break;
            case hit_source::fireball: fireball->touched(*collider); break;
        }
    }
};

struct Outcome {
    std::vector<std::string> effects;  // the pools' plays, by kind
    std::set<Receiver> reached;
};

Outcome hit_once(const std::string& tag, hit_source s) {
    Yard y(tag);
    y.frames(1);
    y.plays();
    y.hit(s);
    const bool exploded_now = y.audio().count(AudioEvent::Kind::play, "boom") > 0;
    const bool broke_now = y.audio().count(AudioEvent::Kind::one_shot, "crack") > 0;
    const int32_t health_now = y.prop->current_health;
    Outcome out;
    for (const std::string& clip : y.plays())
        if (clip != "boom" && clip != "crack") out.effects.push_back(clip.substr(0, clip.size() - 1));
    // A push acts in the next physics step; a target that broke or went up
    // is gone by then, and its push is not read.
    const Ref<RigidBody> body(y.body);
    y.frames(1);
    if (y.bunny->health != k_health || y.bunny->in_burning) out.reached.insert(Receiver::bunny);
    if (exploded_now) out.reached.insert(Receiver::can);
    if (health_now != k_health || broke_now) out.reached.insert(Receiver::prop);
    if (body && body->velocity().magnitude() > 1e-4f) out.reached.insert(Receiver::body);
    return out;
}

const char* source_name(hit_source s) {
    switch (s) {
        case hit_source::shot: return "shot";
        case hit_source::blade: return "blade";
        case hit_source::probe: return "probe";
        case hit_source::fireball: return "fireball";
    }
    return "?";
}

constexpr hit_source k_sources[] = {hit_source::shot, hit_source::blade, hit_source::probe, hit_source::fireball};

TEST_F(SurfaceTable, EachSourceOnEachSurfaceAsksItsEffectAndReachesItsOperation) {
    LogCapture quiet;  // the target's receivers miss what a level would give them
    for (const surface_row& row : k_surfaces) {
        for (const hit_source s : k_sources) {
            const surface_answer& answer = row.of(s);
            SCOPED_TRACE(std::string(source_name(s)) + " on \"" + row.tag + "\"");
            const Outcome o = hit_once(row.tag, s);
            const std::vector<std::string> effect =
                answer.effect == impact_effect::none ? std::vector<std::string>{} : std::vector<std::string>{effect_name(answer.effect)};
            EXPECT_EQ(o.effects, effect);
            const Receiver r = receiver_of(answer.operation);
            if (r == Receiver::none) {
                EXPECT_TRUE(o.reached.empty()) << "a surface without an operation is only shown";
                continue;
            }
            EXPECT_TRUE(o.reached.count(r)) << "the operation reaches its receiver";
            // Only the operation's own receiver is reached, besides a push
            // that a source gives with it.
            for (const Receiver other : {Receiver::bunny, Receiver::can, Receiver::prop})
                if (other != r) {
                    EXPECT_FALSE(o.reached.count(other)) << "receiver " << static_cast<int>(other);
                }
        }
    }
}

TEST_F(SurfaceTable, ATagOutsideTheTableGetsNothingFromAnySource) {
    LogCapture quiet;
    for (const char* tag : {"metall_door", "Wood", "fireball", "Player", "rycle"}) {
        ASSERT_EQ(find_surface(tag), nullptr) << tag;
        for (const hit_source s : k_sources) {
            SCOPED_TRACE(std::string(source_name(s)) + " on \"" + tag + "\"");
            const Outcome o = hit_once(tag, s);
            EXPECT_TRUE(o.effects.empty());
            EXPECT_TRUE(o.reached.empty());
        }
    }
}

TEST_F(SurfaceTable, EachTagHasOneRow) {
    std::set<std::string> tags;
    for (const surface_row& row : k_surfaces) EXPECT_TRUE(tags.insert(row.tag).second) << row.tag;
}

}  // namespace
