/*
 * Builds a small scene in which bunnies can walk, hunt, be hurt and die, and gives tests direct
 * pointers to their parts. The constructor makes the surroundings and then the templates inside
 * one build scope. After that bunny_at() copies the template, has parts_of() look up the copy's
 * children by path, and lets the test change fields before the copy wakes. Tests add prey with
 * target(), advance time with frames() and read the outcome from the Bunny pointers or the
 * recording audio backend. The child names in make_templates() and the paths in parts_of() must
 * change together.
 */
#pragma once
// A yard for bunnies, built in code on a real physics floor with a real
// navigation mesh baked from it: the target registry (tagged "targets"),
// the props register (named "props_active") and a bunny template with two
// ragdoll bones (body and head, each a "body" collider, a kinematic rigid
// body and a damage zone; the head hinged to the body), an animation
// controller, a skin that takes the burnt texture, a headless skin, head
// pieces, a fire and a call-sound template. Tests copy the template where
// they want bunnies and step whole frames of 0.02 s.

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/engine_components.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/hinge_joint.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/bunny_spawn.h"
#include "game/enemies/killer_bunny.h"
#include "game/enemies/targets_for_bunny.h"
#include "game/game_components.h"

namespace warren::test {

inline constexpr float k_frame = 0.02f;  // one physics step per frame unless a test says otherwise

inline Asset<AudioClip> call_clip() {
    auto c = std::make_shared<AudioClip>();
    c->name = "bunny_call";
    c->samples().assign(6 * 44100, 0.1f);  // six seconds: it plays through a whole call
    return Asset<AudioClip>("bunny_call", c);
}

// One bunny made from the template, with its parts found.
struct Bunny {
    // These pointers do not own anything: the scene owns the objects, so do not read them after
    // their object has been destroyed.
    GameObject* root = nullptr;
    killer_bunny* kb = nullptr;
    NavMeshAgent* agent = nullptr;
    Animator* ani = nullptr;
    GameObject* body = nullptr;
    GameObject* head = nullptr;
    bunny_receive_dmg* body_zone = nullptr;
    bunny_receive_dmg* head_zone = nullptr;
    RigidBody* body_rb = nullptr;
    RigidBody* head_rb = nullptr;
    GameObject* skin = nullptr;
    GameObject* headless = nullptr;
    GameObject* pieces = nullptr;
    GameObject* fire = nullptr;
    // Gives -1 when the bunny has no Animator, so a test can ask without checking first.
    int ani_int(const char* name) const { return ani ? ani->get_integer(name) : -1; }
};

struct BunnyWorld {
    // Declared first and so destroyed last; the raw pointers below point into it.
    Scene scene;
    targets_for_bunny* registry = nullptr;
    find_destory_able_props* props = nullptr;
    GameObject* bunny_template = nullptr;
    GameObject* call_template = nullptr;
    std::shared_ptr<Material> fur = std::make_shared<Material>();
    Asset<Texture> burnt{"burnt", std::make_shared<Texture>(2, 2, Color::black())};

    // Copies of a template are made by type name.
    static void register_types() {
        // Runs for each world a test makes, so the same types are registered repeatedly in one
        // process.
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
    }

    BunnyWorld() {
        register_types();
        // Lasts to the end of the constructor, so nothing made here wakes before its references
        // are filled in.
        Scene::BuildScope build(scene);
        GameObject& floor = scene.create_object("Floor");
        // The box is 1 high and centred at -0.5, so its top is at y = 0; it reaches 22 from the
        // origin along x and z.
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({44, 1, 44});
        GameObject& reg = scene.create_object("Targets");
        // A bunny finds its registries by this tag and by the name props_active. Without them it
        // logs a line for each, which would upset tests that expect an empty log.
        reg.set_tag("targets");
        registry = &reg.add_component<targets_for_bunny>();
        props = &scene.create_object("props_active").add_component<find_destory_able_props>();
        fur->name = "fur";
        make_templates();
    }

    void make_templates() {
        GameObject& call = scene.create_template("Call");
        call.add_component<AudioSource>();
        // 100 ticks are one second, shorter than the six-second clip, unless ticks is set again
        // before a copy starts.
        call.add_component<timer_destroy>().ticks = 100;
        call_template = &call;

        GameObject& t = scene.create_template("KillerBunny");
        bunny_template = &t;
        // These references are used again at the end of the function, after many more components
        // are added, so components must keep their addresses.
        auto& kb = t.add_component<killer_bunny>();
        auto& agent = t.add_component<NavMeshAgent>();
        auto& ani = t.add_component<Animator>();

        auto bone = [&](const char* name, GameObject* parent, Vector3 at, Vector3 size, float mass) -> GameObject& {
            GameObject& b = scene.create_object(name, parent);
            b.set_tag("body");
            b.transform().set_local_position(at);
            // A bone needs both the RigidBody and the damage zone added here; killer_bunny warns
            // about one that lacks either.
            b.add_component<BoxCollider>().set_size(size);
            auto& rb = b.add_component<RigidBody>();
            rb.set_mass(mass);
            // Held kinematic while the bunny lives; its death releases the bones to physics.
            rb.set_kinematic(true);
            auto& zone = b.add_component<bunny_receive_dmg>();
            zone.bunny_main = Ref<GameObject>(&t);
            return b;
        };
        GameObject& body = bone("Body", &t, {0, 0.4f, 0}, {0.4f, 0.4f, 0.6f}, 6);
        // The position is relative to Body, so the head's centre is 0.4 + 0.25 = 0.65 above the
        // root.
        GameObject& head = bone("Head", &body, {0, 0.25f, 0.3f}, {0.3f, 0.3f, 0.3f}, 2);
        auto& neck = head.add_component<HingeJoint>();
        neck.set_connected_body(body.get_component<RigidBody>());
        // Measured from the head's centre, this is the middle of its bottom face, moved 0.1 back:
        // 0.5 above the root and inside the body's box, which spans 0.2 to 0.6.
        neck.set_anchor({0, -0.15f, -0.1f});
        neck.set_limits(true, -40, 40);

        GameObject& skin = scene.create_object("Skin", &t);
        auto& mr = skin.add_component<MeshRenderer>();
        mr.materials.push_back(Asset<Material>("fur", fur));
        // One sphere per bone, so the visible skin follows both ragdoll parts.
        for (GameObject* b : {&body, &head}) {
            MeshPart p;
            p.bone = Ref<GameObject>(b);
            p.mesh = Asset<Mesh>("sphere", Mesh::primitive("sphere"));
            mr.parts.push_back(p);
        }
        GameObject& headless = scene.create_object("Headless", &t);
        // Switched off like the pieces and the fire below, so a test can see when the bunny turns
        // them on.
        headless.set_active(false);
        headless.add_component<MeshRenderer>().materials.push_back(Asset<Material>("fur", fur));
        // A child of Body and not of Head, so switching the head off would not hide the pieces.
        GameObject& pieces = scene.create_object("HeadPieces", &body);
        pieces.set_active(false);
        GameObject& fire = scene.create_object("Fire", &body);
        fire.set_active(false);
        fire.add_component<Light>().flicker = 0.8f;

        // bone() sets up both zones alike; the extra head fields wait until here because they
        // refer to objects made after the bones.
        auto* hz = head.get_component<bunny_receive_dmg>();
        hz->is_head = true;
        hz->head_break_force = 50;
        hz->If_head_then_parts = Ref<GameObject>(&pieces);
        hz->killer_buny_without_head = Ref<GameObject>(&headless);
        hz->main_bunny_skin = Ref<GameObject>(&skin);

        kb.agent = Ref<NavMeshAgent>(&agent);
        kb.walk_speed = 3;
        kb.hit_range = 1.2f;
        kb.head = Ref<GameObject>(&head);
        kb.health = 100;
        kb.torsoRgb = Ref<RigidBody>(body.get_component<RigidBody>());
        kb.bones = {Ref<GameObject>(&body), Ref<GameObject>(&head)};
        kb.ani = Ref<Animator>(&ani);
        kb.Audio_spawn = Ref<GameObject>(&call);
        kb.Bunny_sound = call_clip();
        kb.fire_burning = Ref<GameObject>(&fire);
        kb.main_skin = Ref<GameObject>(&skin);
        kb.withoutHead_skin = Ref<GameObject>(&headless);
        kb.burning_skin = burnt;
        agent.radius = 0.35f;
        // At 20 m/s² the walk speed of 3 m/s is reached in 0.15 s, about 8 frames.
        agent.acceleration = 20;
    }

    static Bunny parts_of(GameObject& root) {
        Bunny b;
        b.root = &root;
        b.kb = root.get_component<killer_bunny>();
        b.agent = root.get_component<NavMeshAgent>();
        b.ani = root.get_component<Animator>();
        // find() results are used unchecked, so every path must exist. Call this on a fresh copy,
        // before a break can move or remove parts.
        b.body = &root.transform().find("Body")->game_object();
        b.head = &root.transform().find("Body/Head")->game_object();
        b.body_zone = b.body->get_component<bunny_receive_dmg>();
        b.head_zone = b.head->get_component<bunny_receive_dmg>();
        b.body_rb = b.body->get_component<RigidBody>();
        b.head_rb = b.head->get_component<RigidBody>();
        b.skin = &root.transform().find("Skin")->game_object();
        b.headless = &root.transform().find("Headless")->game_object();
        b.pieces = &root.transform().find("Body/HeadPieces")->game_object();
        b.fire = &root.transform().find("Body/Fire")->game_object();
        return b;
    }

    // A copy of the template; `setup` may change its designer fields before it wakes.
    template <class Fn>
    Bunny bunny_at(const Vector3& p, Fn setup) {
        // Stays open until the return, which is what lets setup run before the bunny wakes.
        Scene::BuildScope build(scene);
        GameObject& root = scene.instantiate(*bunny_template, p, Quaternion::identity());
        Bunny b = parts_of(root);
        setup(b);
        return b;
    }
    Bunny bunny_at(const Vector3& p) {
        return bunny_at(p, [](Bunny&) {});
    }

    // A registered target.
    GameObject& target(const char* name, const Vector3& p, bool active = true) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(p);
        o.set_active(active);
        // Inactive targets are registered too, so tests can cover a target that is switched off.
        registry->Add_Target(&o);
        return o;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_frame);
    }
    // There is a recorder to dereference because register_types() forced the null backend.
    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
    int bunnies() const {
        int n = 0;
        // The comparison adds 1 for an object with a killer_bunny and 0 otherwise.
        scene.for_each_object([&](GameObject& o) { n += o.get_component<killer_bunny>() != nullptr; });
        return n;
    }
};

}  // namespace warren::test
