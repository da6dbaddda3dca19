/*
 * The constructor registers the component types, switches audio to the null backend and creates
 * the floor and the two templates. After that prop and can place objects that refer to those
 * templates and to the shared texture and material, and drop_fireball makes a copy of the
 * fireball. A test sets up what it needs, advances time with frames, and checks the outcome
 * through the returned pointers, burnt_skin or audio().
 */
#pragma once
// A floor of real physics and the makings of the destructible world, built
// in code: breakable props with a skin, a dropped piece and a fire; petrol
// cans; the fireball template (a timer_destroy on its root, a "Sphere" child
// with a rigid body, a collider and a flame_script) and a sound carrier.
// Sounds go to the null backend, which records them. Frames are 0.02 s.

#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/engine_components.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/destroy_object.h"
#include "game/destruction/to_parent_connect.h"
#include "game/destruction/flame_script.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/game_components.h"

namespace warren::test {

inline constexpr float k_frame = 0.02f;

inline Asset<AudioClip> clip(const char* name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples().assign(4410, 0.1f);
    return Asset<AudioClip>(name, c);
}

// Plain pointers that nothing here resets when an object is destroyed, so a test must know that a
// part still exists before using it.
struct Prop {
    GameObject* root = nullptr;
    destory_simple* ds = nullptr;
    GameObject* skin = nullptr;   // active_skins and To_delte
    GameObject* piece = nullptr;  // To_drop, placed inactive
    GameObject* fire = nullptr;   // fire_on_object
};

struct DestructionWorld {
    Scene scene;
    GameObject* fireball = nullptr;  // template
    GameObject* sound_carrier = nullptr;  // template
    // Every prop gets this one texture as Burned. burnt_skin compares pointers, so another texture
    // with the same pixels would not match.
    Asset<Texture> burnt{"burnt", std::make_shared<Texture>(2, 2, Color::black())};
    // Shared by the skins and pieces of all props, so a change made to the material itself would
    // show on every one of them.
    Asset<Material> paint{"paint", std::make_shared<Material>()};

    DestructionWorld() {
        // Runs for each DestructionWorld against the one shared registry, so registering the same
        // types again has to be harmless.
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        // Comes before the first AudioSource is added to the carrier below.
        AudioSystem::force_null_backend(true);
        GameObject& floor = scene.create_object("Floor");
        // Half of the box's height of 1 puts the floor's top at y = 0, and it reaches 30 out from
        // the centre on each side.
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({60, 1, 60});

        GameObject& carrier = scene.create_template("Boom");
        carrier.add_component<AudioSource>();
        sound_carrier = &carrier;

        GameObject& ball = scene.create_template("FireBall");
        ball.set_tag("fireball");
        ball.add_component<timer_destroy>().ticks = 1000;
        // Parented to the template's root, so instantiate copies it along with the ball.
        // drop_fireball and sphere_of find it by this name.
        GameObject& sphere = scene.create_object("Sphere", &ball);
        sphere.set_tag("fireball");
        sphere.add_component<SphereCollider>().set_radius(0.1f);
        sphere.add_component<RigidBody>().set_mass(0.2f);
        sphere.add_component<flame_script>().dmg = 30;
        fireball = &ball;
    }

    // A loose crate of `health` with a skin (two materials), a piece inside
    // it and a fire, all as the level places them.
    Prop prop(const char* tag, int32_t health, const Vector3& at, bool loose = true) {
        Scene::BuildScope build(scene);
        Prop p;
        p.root = &scene.create_object("Crate");
        p.root->set_tag(tag);
        p.root->transform().set_position(at);
        p.root->add_component<BoxCollider>();
        // Without a body the crate is only a collider and stays where it was placed.
        if (loose) p.root->add_component<RigidBody>().set_mass(10);
        p.skin = &scene.create_object("Skin", p.root);
        auto& mr = p.skin->add_component<MeshRenderer>();
        // Three slots, one more than burnt_skin compares, so the last has no say in its answer.
        mr.materials = {paint, paint, paint};
        p.piece = &scene.create_object("Piece", p.root);
        p.piece->transform().set_local_position({0.2f, 0, 0});
        // Switched off before its collider and body are added, as an active piece would have a
        // second body inside the crate.
        p.piece->set_active(false);
        p.piece->add_component<MeshRenderer>().materials = {paint};
        p.piece->add_component<BoxCollider>().set_size({0.4f, 0.4f, 0.4f});
        p.piece->add_component<RigidBody>().set_mass(1);
        p.fire = &scene.create_object("Fire", p.root);
        p.fire->set_active(false);
        p.ds = &p.root->add_component<destory_simple>();
        p.ds->current_health = health;
        // The second entry here and in To_drop is an empty Ref, so each prop also takes the
        // component through unset list entries.
        p.ds->To_delte = {Ref<GameObject>(p.skin), Ref<GameObject>()};
        p.ds->To_drop = {Ref<GameObject>(p.piece), Ref<GameObject>()};
        p.ds->active_skins = {Ref<GameObject>(p.skin)};
        p.ds->destroy_colliders = {Ref<GameObject>(p.root)};
        p.ds->break_sound = clip("crack");
        p.ds->Burned = burnt;
        p.ds->fire_on_object = Ref<GameObject>(p.fire);
        return p;
    }

    petrol_can& can(const Vector3& at, int32_t count, bool straight, float force = 40) {
        Scene::BuildScope build(scene);
        GameObject& o = scene.create_object("Can");
        o.set_tag("petrol");
        o.transform().set_position(at);
        o.add_component<BoxCollider>().set_size({0.3f, 0.4f, 0.2f});
        auto& c = o.add_component<petrol_can>();
        c.fire_ball = Ref<GameObject>(fireball);
        c.force = force;
        // Set directly, without the range check that a level file goes through, so a test can ask
        // for more than k_max_fireballs.
        c.fireball_count = count;
        c.explosion = clip("boom");
        c.Audio_on = Ref<GameObject>(sound_carrier);
        c.Straight_start = straight;
        return c;
    }

    // A fireball dropped from just above `at`.
    GameObject& drop_fireball(const Vector3& at, bool trigger = false) {
        GameObject& b = scene.instantiate(*fireball, at, Quaternion::identity());
        // Done before the copy has seen a frame, so its collider is a trigger from the first
        // physics step.
        if (trigger) b.transform().find("Sphere")->game_object().get_component<SphereCollider>()->set_trigger(true);
        return b;
    }
    // The body that moves is on the child, not on the root. The ball must be a copy of the
    // fireball template, since the result of find is used unchecked.
    static RigidBody* sphere_of(GameObject& ball) {
        return ball.transform().find("Sphere")->game_object().get_component<RigidBody>();
    }

    // True when the first two material slots, or the only one, show tex. An object with no
    // renderer or no materials is not burnt.
    static bool burnt_skin(const GameObject& o, const Asset<Texture>& tex) {
        const MeshRenderer* mr = o.get_component<MeshRenderer>();
        if (!mr) return false;
        // A skin with three slots gives n = 2 and a piece with one gives n = 1. With none, n = 0
        // skips the loop, and the final n > 0 turns that into false.
        const size_t n = mr->material_count() < 2 ? mr->material_count() : 2;
        for (size_t i = 0; i < n; ++i)
            if (mr->shared_material(i)->main_texture.ptr != tex.ptr) return false;
        return n > 0;
    }

    void frames(int n) {
        // 50 frames make one second of game time.
        for (int i = 0; i < n; ++i) scene.frame(k_frame);
    }
    // The recorder is dereferenced unchecked, which relies on the constructor having forced the
    // null backend.
    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
};

}  // namespace warren::test
