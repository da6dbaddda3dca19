#pragma once
// A small world for the sandbox tools: a real physics floor, the main camera
// at eye height looking along +z, an aim joystick worked by script values,
// and loose boxes with a renderer and material each (so the tint shows).
// One frame is one physics step unless a test changes the frame time.

#include <memory>
#include <optional>
#include <string>

#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/level/field_list.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"

namespace warren::test {

inline constexpr float k_step = 0.02f;

// Every component type by name, for tests that load level text.
inline void register_engine_and_game() {
    register_engine_components(ComponentRegistry::instance());
    register_game_components(ComponentRegistry::instance());
}

// A reflected field read the way dumps read it (for a tool's private state).
template <class T>
T& reflected(Component& c, const char* name) {
    for (const FieldSlot& f : fields_of(c))
        if (std::string(f.name) == name) return *static_cast<T*>(f.value);
    static T none{};
    ADD_FAILURE() << "no field " << name;
    return none;
}

struct SandboxWorld {
    Scene scene;
    InputSystem& input;
    GameObject* view = nullptr;  // the main camera, at (0, 1.5, 0)
    Camera* camera = nullptr;
    Joystick* stick = nullptr;
    std::shared_ptr<Material> paint = std::make_shared<Material>();

    explicit SandboxWorld(float step = k_step) : input(scene.service<InputSystem>()) {
        scene.time().set_fixed_delta(step);
        PhysicsWorld::of(scene);
        GameObject& floor = scene.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({200, 1, 200});
        view = &scene.create_object("View");
        view->set_tag("MainCamera");
        view->transform().set_position({0, 1.5f, 0});
        camera = &view->add_component<Camera>();
        stick = &scene.create_object("AimJoystick").add_component<Joystick>();
        paint->name = "paint";
        paint->color = Color(0.6f, 0.4f, 0.2f);
        paint->emission = Color(0.05f, 0.0f, 0.0f);
    }

    // A loose box, weightless when `floating` (so a grab starts from rest).
    RigidBody& box(const std::string& name, const Vector3& at, float mass = 1, bool floating = true,
                   const Vector3& size = {1, 1, 1}) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(at);
        o.add_component<BoxCollider>().set_size(size);
        MeshRenderer& r = o.add_component<MeshRenderer>();
        r.set_primitive("box");
        r.set_shared_material(Asset<Material>("paint", paint));
        RigidBody& rb = o.add_component<RigidBody>();
        rb.set_mass(mass);
        rb.set_use_gravity(!floating);
        return rb;
    }
    // A static wall (a collider without a body).
    GameObject& wall(const std::string& name, const Vector3& at, const Vector3& size) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(at);
        o.add_component<BoxCollider>().set_size(size);
        return o;
    }

    // The joystick held at a value (from the next frame), or let go.
    void deflect(std::optional<Vector2> v = Vector2(0.6f, 0)) { stick->set_scripted_value(v); }
    void look_at(const Vector3& p) { view->transform().look_at(p); }
    void frames(int n = 1, float dt = -1) {
        const float d = dt > 0 ? dt : scene.time().fixed_delta();
        for (int i = 0; i < n; ++i) scene.frame(d);
    }
    // Down for one frame, up the next.
    void click(int button) {
        input.push_mouse_button(button, true);
        input.push_mouse_button(button, false);
    }
    void press(Key k) {
        input.push_key(k, true);
        input.push_key(k, false);
    }
    // The emission a box's renderer draws with now.
    static Color emission(RigidBody& body) {
        return body.game_object().get_component<MeshRenderer>()->shared_material(0)->emission;
    }
};

}  // namespace warren::test
