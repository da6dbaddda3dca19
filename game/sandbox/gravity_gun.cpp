/*
 * Picks up a rigid body with E, carries it toward objectHolder as a kinematic body, and drops it
 * with E or throws it with mouse button 0. All of this happens in update, which first checks
 * references and numbers, then moves or throws the held body, and reads E last. holding_ is kept
 * beside grabbedRB so that a body destroyed elsewhere is noticed and its glow ended.
 */
#include "game/sandbox/gravity_gun.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {
constexpr float k_tint = 0.35f;  // share of tintColor added to a held body's emission
}

void GravityGun::reflect(Reflector& r) {
    r.field("cam", cam);
    r.field("maxGRabDistance", maxGRabDistance).above(0).unit("m").why("the gun reaches nothing");
    r.field("throwForce", throwForce);
    r.field("lerpSpeed", lerpSpeed).above(0).why("a held body never moves towards the holder");
    r.field("objectHolder", objectHolder);
    r.field("tintColor", tintColor);
    r.state("grabbedRB", grabbedRB);
}

void GravityGun::configuration_warnings(std::vector<std::string>& out) const {
    if (!cam) {
        out.push_back("cam is not set: the gun picks up nothing");
        mark_warned(fault_cam);
    }
    if (!objectHolder) {
        out.push_back("objectHolder is not set: the gun picks up nothing");
        mark_warned(fault_holder);
    }
}

void GravityGun::let_go() {
    if (RigidBody* body = grabbedRB.get()) body->set_kinematic(false);
    grabbedRB.reset();
    holding_ = false;
    tint_.restore();
}

void GravityGun::on_disable() {
    if (holding_) let_go();
}

void GravityGun::update() {
    // No body is left to make non-kinematic, so only the flag and the glow are reset.
    if (holding_ && !grabbedRB) {  // destroyed by something else
        holding_ = false;
        tint_.restore();
    }
    Camera* camera = cam.get();
    GameObject* holder = objectHolder.get();
    if (!camera || !holder) {
        if (!camera) warn_once(fault_cam, "cam is not set (or was destroyed): the gun picks up nothing");
        if (!holder) warn_once(fault_holder, "objectHolder is not set (or was destroyed): the gun picks up nothing");
        if (holding_) let_go();
        return;
    }
    // Checked before the values are used, since a NaN would otherwise end up in the body's
    // position or velocity. A body already held is dropped.
    if (!std::isfinite(maxGRabDistance) || !std::isfinite(throwForce) || !std::isfinite(lerpSpeed)) {
        warn_once(fault_numbers, "maxGRabDistance ", maxGRabDistance, ", throwForce ", throwForce, " or lerpSpeed ",
                 lerpSpeed, " is not a finite number: the gun does nothing");
        if (holding_) let_go();
        return;
    }
    const InputState& in = Input::of(*this);

    if (RigidBody* body = grabbedRB.get()) {
        // A kinematic move: it pushes what is in the way.
        const float k = mathf::clamp(time().delta() * lerpSpeed, 0.0f, 1.0f);
        const Vector3 p = body->position();
        // Covers the share k of the remaining gap: with lerpSpeed 10 and a 0.02 s frame k is 0.2,
        // so 2 m shrinks to 1.6 m, then 1.28 m. The clamp to 1 makes a long frame end on the
        // holder instead of beyond it.
        body->move_position(p + (holder->transform().position() - p) * k);
        if (in.get_mouse_button_down(0)) {
            // Has to come before the push, because a kinematic body does not respond to forces.
            body->set_kinematic(false);
            body->add_force(camera->transform().forward() * throwForce, ForceMode::velocity_change);  // whatever the mass
            grabbedRB.reset();
            // From here the gun counts as empty, so E pressed in this same frame casts a new ray
            // instead of dropping.
            holding_ = false;
            tint_.restore();
        }
    }

    // Acts on the press alone; reading the held key would pick up and drop on alternate frames.
    if (in.get_key_down(Key::e)) {
        if (holding_) {
            let_go();  // dropped: it falls with no added velocity
        } else {
            const Ray ray = camera->viewport_point_to_ray({0.5f, 0.5f, 0});
            RaycastHit hit;
            if (PhysicsWorld::of(scene()).raycast(ray.origin, ray.direction, hit, maxGRabDistance) && hit.game_object) {
                // The body on the hit collider's own object, not one above it.
                RigidBody* body = hit.game_object->get_component<RigidBody>();
                if (body) {
                    grabbedRB = Ref<RigidBody>(body);
                    holding_ = true;
                    // While kinematic the body is not pulled down by gravity between moves.
                    body->set_kinematic(true);
                    const Vector3 c = tintColor * k_tint;
                    // With the tint (1, 0.55, 0.15) the added glow would be (0.35, 0.1925,
                    // 0.0525).
                    tint_.apply(body->game_object(), Color(c.x, c.y, c.z, 0));
                }
            }
        }
    }
}

}  // namespace warren
