#pragma once
// A small world for the touch rigs: a real physics floor, the menu's
// look-sensitivity slider, a move and a look joystick worked by script
// values, and helpers that build a body with a capsule the way the touch
// level does (origin at the capsule's centre). One frame is one physics step.

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/level/field_list.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_slider.h"
#include "game/sandbox/ui_manager.h"

namespace warren::test {

inline constexpr float k_step = 0.02f;

// A reflected field read the way dumps read it (for private working state).
template <class T>
T reflected(Component& c, const char* name) {
    for (const FieldSlot& f : fields_of(c))
        if (std::string(f.name) == name) return *static_cast<T*>(f.value);
    ADD_FAILURE() << "no field " << name;
    return T{};
}

struct TouchWorld {
    Scene scene;
    InputSystem& input;
    BoxCollider* floor = nullptr;
    UISlider* slider = nullptr;
    UI_Manager* menus = nullptr;
    Joystick* move = nullptr;
    Joystick* look = nullptr;
    TouchButton* jump = nullptr;

    TouchWorld() : input(make_input()) {
        Scene::BuildScope build(scene);
        GameObject& f = scene.create_object("Floor");
        f.transform().set_position({0, -0.5f, 0});
        floor = &f.add_component<BoxCollider>();
        floor->set_size({200, 1, 200});
        GameObject& ui = scene.create_object("UI");
        GameObject& s = scene.create_object("Look Sensitivity", &ui);
        slider = &s.add_component<UISlider>();
        slider->min_value = 0;
        slider->max_value = 3;
        slider->value = 1;
        menus = &scene.create_object("Menus").add_component<UI_Manager>();
        menus->camSensitivitySlider = Ref<UISlider>(slider);
        move = &scene.create_object("Move", &ui).add_component<Joystick>();
        look = &scene.create_object("Look", &ui).add_component<Joystick>();
        jump = &scene.create_object("Jump", &ui).add_component<TouchButton>();
    }
    InputSystem& make_input() {
        AudioSystem::force_null_backend(true);
        scene.time().set_fixed_delta(k_step);
        PhysicsWorld::of(scene);
        return scene.service<InputSystem>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_step);
    }
    // A script value from the next frame on; (0, 0) is a released pad.
    static void hold(Joystick& j, float x, float y) { j.set_scripted_value(Vector2{x, y}); }

    // A body of 70 kg whose origin is its capsule's centre (1.8 m tall,
    // 0.4 m round), upright, resting on the floor unless put elsewhere.
    // Call inside a BuildScope, then add the rig's components.
    GameObject& body(const std::string& name, Vector3 at = {0, 0.9f, 0}) {
        GameObject& b = scene.create_object(name);
        b.transform().set_position(at);
        CapsuleCollider& c = b.add_component<CapsuleCollider>();
        c.set_height(1.8f);
        c.set_radius(0.4f);
        RigidBody& rb = b.add_component<RigidBody>();
        rb.set_mass(70);
        rb.set_freeze_rotation(true);
        rb.set_sleep_threshold(0);
        rb.set_sleep_angular_threshold(0);
        return b;
    }
    static Vector3 flat(const Vector3& v) { return {v.x, 0, v.z}; }
};

}  // namespace warren::test
