/*
 * Builds a playable scene in one constructor: make_input prepares the services, the objects are
 * created from the floor up, and the controller is wired to them by Ref at the end. A test then
 * queues input through hold, press or axes and calls frames to let the scene act on it. The raw
 * pointers give the test direct access to objects that live in scene, and held_ carries the
 * pressed keys from one hold to the next.
 */
#pragma once
// A small player rig built in code on a real physics floor: the body with
// its capsule, legs animator, footstep source and read-outs, the aim pivot
// with the heads, and the three held weapons (rifle, a bare axe holder,
// pistol), each with its aim camera and animator. Tests drive it through
// the input system and step whole frames.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_system.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/scene.h"
#include "game/enemies/targets_for_bunny.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"
#include "game/weapons/old_pistol.h"

namespace warren::test {

inline constexpr float k_step = 0.02f;  // frame time = physics step: one step per frame

// The name goes into both the clip and its asset handle, so the walk, run, side and duck clips can
// be told apart though their samples are the same.
inline Asset<AudioClip> test_clip(const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples().assign(44100, 0.1f);
    return Asset<AudioClip>(name, c);
}

// All three weapon objects are built whatever is chosen here; the flags only set which are active
// when the constructor ends.
struct RigOptions {
    bool rifle = true, axe = false, pistol = false;  // which weapons start active
    float pivot_pitch = 0;                            // the aim pivot's starting Euler x
};

// A test can put in weapon types of its own. Each must be a component that binds to firearm& and
// has magazine_max, magazine_current and stored_bullets.
template <class Rifle = assault57, class Pistol = old_pistol>
struct PlayerRig {
    Scene scene;
    // Must stay declared after scene, because make_input() already uses scene while this reference
    // is being initialised. The pointers below get their null initialisers after that call, so
    // make_input must not set them.
    InputSystem& input;
    GameObject* player = nullptr;
    GameObject* pivot = nullptr;
    GameObject* head = nullptr;
    GameObject* aim_point = nullptr;
    GameObject* rifle_obj = nullptr;
    GameObject* axe_obj = nullptr;
    GameObject* pistol_obj = nullptr;
    GameObject* arms = nullptr;
    GameObject* shots = nullptr;
    polygon_fps_controller* pc = nullptr;
    CharacterController* capsule = nullptr;
    Animator* legs = nullptr;
    Animator* arms_ani = nullptr;
    AudioSource* steps = nullptr;
    TextMesh* health = nullptr;
    TextMesh* ammo = nullptr;
    Rifle* rifle = nullptr;
    Pistol* pistol = nullptr;
    targets_for_bunny* registry = nullptr;

    explicit PlayerRig(RigOptions o = {}) : input(make_input()) {
        // Lives until the constructor's closing brace, so the wiring of pc at the end is inside
        // the scope as well as the creation of the objects.
        Scene::BuildScope build(scene);
        GameObject& floor = scene.create_object("Floor");
        // The box is 1 high and centred at -0.5, which puts its top at y = 0.
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({200, 1, 200});

        GameObject& reg = scene.create_object("Targets");
        reg.set_tag("targets");
        registry = &reg.add_component<targets_for_bunny>();

        shots = &scene.create_object("Shots");

        player = &scene.create_object("Player");
        player->transform().set_position({0, 0.05f, 0});
        capsule = &player->add_component<CharacterController>();
        capsule->set_height(1.8f);
        capsule->set_radius(0.4f);
        // Centre 0.9 less half the height of 1.8 is 0, so the capsule's bottom is at the player's
        // own position, which starts 0.05 above the floor.
        capsule->set_center({0, 0.9f, 0});
        legs = &player->add_component<Animator>();
        steps = &player->add_component<AudioSource>();
        steps->loop = true;
        steps->spatial = false;
        pc = &player->add_component<polygon_fps_controller>();

        pivot = &scene.create_object("AimPivot", player);
        pivot->transform().set_local_position({0, 1.6f, 0});
        pivot->transform().set_local_euler_angles({o.pivot_pitch, 0, 0});
        // A child of the player and not of the pivot, so it does not inherit the pivot's pitch;
        // the controller gets it separately through heads.
        head = &scene.create_object("Head", player);
        head->transform().set_local_position({0, 1.6f, 0});
        aim_point = &scene.create_object("Crosshair", pivot);
        GameObject& hud = scene.create_object("Hud", pivot);
        health = &scene.create_object("Health", &hud).add_component<TextMesh>();
        ammo = &scene.create_object("Ammo", &hud).add_component<TextMesh>();
        GameObject& icon_r = scene.create_object("IconRifle", &hud);
        GameObject& icon_a = scene.create_object("IconAxe", &hud);
        GameObject& icon_p = scene.create_object("IconPistol", &hud);
        arms = &scene.create_object("Arms", pivot);
        arms_ani = &arms->add_component<Animator>();

        rifle_obj = &scene.create_object("Assault57", pivot);
        rifle = &rifle_obj->add_component<Rifle>();
        // Needs player to be set already, since setup_firearm stores it in the weapon.
        setup_firearm(*rifle, *rifle_obj);
        rifle->magazine_max = 30;
        rifle->magazine_current = 30;
        rifle->stored_bullets = 90;

        axe_obj = &scene.create_object("FireAxe", pivot);

        pistol_obj = &scene.create_object("OldPistol", pivot);
        pistol = &pistol_obj->add_component<Pistol>();
        setup_firearm(*pistol, *pistol_obj);
        pistol->magazine_max = 8;
        pistol->magazine_current = 8;
        pistol->stored_bullets = 24;

        rifle_obj->set_active(o.rifle);
        axe_obj->set_active(o.axe);
        pistol_obj->set_active(o.pistol);

        pc->aim_point = Ref<GameObject>(aim_point);
        pc->shoot_handle = Ref<GameObject>(shots);
        pc->player_health = 100;
        pc->ammo_gui = Ref<TextMesh>(ammo);
        pc->health_gui = Ref<TextMesh>(health);
        pc->vertical_aim_bone_default = Ref<GameObject>(pivot);
        // pivot_pitch is not clamped to these limits by the rig, so a test may start the pivot
        // outside them.
        pc->min_angle = -60;
        pc->max_angle = 60;
        pc->vertical_speed = 100;
        pc->horizontal_speed = 100;
        pc->ani = Ref<Animator>(legs);
        pc->controller = Ref<CharacterController>(capsule);
        pc->walk_sound = Ref<AudioSource>(steps);
        pc->walk_clip = test_clip("walk");
        pc->run_clip = test_clip("run");
        pc->walk_side_clip = test_clip("side");
        pc->walk_duck_clip = test_clip("duck");
        pc->cam = Ref<GameObject>(pivot);
        pc->heads = {Ref<GameObject>(head)};
        // The same object also fills assault57_obj below, and the pistol is given twice in the
        // same way, so a change made through one Ref shows through the other.
        pc->active_assault57 = Ref<GameObject>(rifle_obj);
        pc->active_fireaxe = Ref<GameObject>(axe_obj);
        pc->active_old_pistol = Ref<GameObject>(pistol_obj);
        pc->Icon_assault57 = Ref<GameObject>(&icon_r);
        pc->Icon_fireaxe = Ref<GameObject>(&icon_a);
        pc->Icon_old_pistol = Ref<GameObject>(&icon_p);
        pc->animator_obj = Ref<GameObject>(arms);
        pc->assault57_obj = Ref<GameObject>(rifle_obj);
        pc->old_pistol_obj = Ref<GameObject>(pistol_obj);
    }

    // Runs from the initialiser list, before the constructor's body. That way the null audio
    // backend is forced and the fixed step is set before the first AudioSource or collider is
    // added.
    InputSystem& make_input() {
        AudioSystem::force_null_backend(true);
        scene.time().set_fixed_delta(k_step);
        PhysicsWorld::of(scene);
        return scene.service<InputSystem>();
    }

    // Takes the weapon by its firearm base, so rifle and pistol share one setup. The camera and
    // muzzle become children of obj, while the animator goes on obj itself.
    void setup_firearm(firearm& w, GameObject& obj) {
        GameObject& cam = scene.create_object("Cam", &obj);
        w.player = Ref<GameObject>(player);
        w.Cam = Ref<GameObject>(&cam);
        w.ani = Ref<Animator>(&obj.add_component<Animator>());
        w.Shoot_start_point = Ref<GameObject>(&scene.create_object("Muzzle", &obj));
    }

    InputState& state() { return input.state(); }
    // With the default dt each frame matches one physics step. Another dt changes only the frame
    // time: 0.04 covers the time of two steps, as the fixed delta stays at 0.02.
    void frames(int n, float dt = k_step) {
        for (int i = 0; i < n; ++i) scene.frame(dt);
    }
    // Holds exactly these keys (mouse buttons as Mouse0 / Mouse1), releasing the rest.
    void hold(const std::vector<Key>& keys) {
        // hold presses and releases only the keys in this list, so a test that needs another key
        // must have it added here.
        static const Key all[] = {Key::w, Key::s, Key::a, Key::d, Key::c, Key::left_shift, Key::space,
                                  Key::r, Key::mouse0, Key::mouse1};
        for (Key k : all) {
            bool want = false;
            for (Key h : keys) want = want || h == k;
            // Only changes are pushed. After hold({w, left_shift}), a hold of w alone sends
            // left_shift up and nothing for w, so w does not count as pressed anew. An empty list
            // releases whatever is held.
            if (want != held(k)) set_held(k, want);
        }
    }
    // Down for one frame, up the next.
    void press(Key k) {
        // Both edges are queued at once, so the caller has to step frames for them to take effect.
        // held_ is not touched: use this for keys that hold does not have down.
        input.push_key(k, true);
        input.push_key(k, false);
    }
    // A held "Mouse X" / "Mouse Y" value from here on.
    void axes(float mouse_x, float mouse_y) {
        ScriptedInput script;
        ScriptStep step;
        // Both axes are in every script, so pass 0 for the one that should rest.
        step.axes = {{"Mouse X", mouse_x}, {"Mouse Y", mouse_y}};
        script.steps.push_back(step);
        input.set_script(std::move(script));
    }

private:
    // What hold has pushed down and not yet released, with the mouse buttons kept as Key::mouse0
    // and Key::mouse1.
    std::vector<Key> held_;
    bool held(Key k) const {
        for (Key h : held_) if (h == k) return true;
        return false;
    }
    void set_held(Key k, bool down) {
        // Mouse buttons go in by index, mouse0 as 0 and mouse1 as 1, and not as keys.
        if (k == Key::mouse0 || k == Key::mouse1) input.push_mouse_button(k == Key::mouse0 ? 0 : 1, down);
        else input.push_key(k, down);
        // hold calls this only when the state changes, so a key is in the list at most once.
        if (down) held_.push_back(k);
        else std::erase(held_, k);
    }
};

}  // namespace warren::test
