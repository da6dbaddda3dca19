/*
 * Tests that derive from PhysicsTest build a scene with its helpers, then call step(), which runs
 * whole scene frames of k_step seconds. Objects made with object() or static_box() stay static
 * unless body() gives them a RigidBody. A ContactLog must be on an object before the step in which
 * the contact starts, since it records only the enter reports delivered to it.
 */
#pragma once
// A scene with a physics world, stepped at the default 0.02 s, and builders
// for the few shapes the tests need.

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/hinge_joint.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace warren::test {

// Keeps every contact report it receives.
class ContactLog : public Component {
    WARREN_COMPONENT(ContactLog)
public:
    std::vector<Collision> collisions;
    // Not owned: an entry is valid only while the collider it points at exists.
    std::vector<Collider*> triggers;
    void on_collision_enter(const Collision& c) override { collisions.push_back(c); }
    void on_trigger_enter(Collider& other) override { triggers.push_back(&other); }
};

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr float k_step = 0.02f;
    Scene scene;
    // Declared after scene because its initialiser uses it; swapping the two would hand over a
    // scene not yet constructed.
    PhysicsWorld& world = PhysicsWorld::of(scene);

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) scene.frame(k_step);
    }

    GameObject& object(const char* name, const Vector3& pos, GameObject* parent = nullptr) {
        GameObject& o = scene.create_object(name, parent);
        o.transform().set_position(pos);
        return o;
    }
    BoxCollider& box(GameObject& o, const Vector3& size, const Vector3& center = {}) {
        auto& b = o.add_component<BoxCollider>();
        b.set_size(size);
        b.set_center(center);
        return b;
    }
    GameObject& static_box(const char* name, const Vector3& pos, const Vector3& size, int layer = 0) {
        GameObject& o = object(name, pos);
        o.set_layer(layer);
        box(o, size);
        return o;
    }
    // The 1 m thick slab is centred at -0.5, so its top is at y = 0 and a 0.5 m ball rests at 0.5.
    GameObject& floor() { return static_box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }
    RigidBody& body(GameObject& o, float mass = 1.0f, bool gravity = true) {
        auto& rb = o.add_component<RigidBody>();
        rb.set_mass(mass);
        rb.set_use_gravity(gravity);
        return rb;
    }
    GameObject& ball(const char* name, const Vector3& pos, float radius = 0.5f, float mass = 1.0f) {
        GameObject& o = object(name, pos);
        o.add_component<SphereCollider>().set_radius(radius);
        body(o, mass);
        return o;
    }
};

}  // namespace warren::test
