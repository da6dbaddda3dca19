/*
 * Throws a fixed set of boxes that are reused: nothing is created or destroyed, so another call
 * pulls boxes still in flight back to their start. blood_spawining does the work entry by entry,
 * and a faulty entry gets a warning instead of ending the spray. configuration_warnings looks over
 * the same list without throwing, and also reports cases the spray passes through silently.
 */
#include "game/hits/spawn_blood.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/hits/recyle_inst.h"

namespace warren {

void spawn_blood::reflect(Reflector& r) {
    r.state("recyle_particles_performance", recyle_particles_performance);
    r.field("blood_boxes", blood_boxes);
    r.field("angle", angle);
    r.field("power", power);
    r.operation("blood_spawining", this, &spawn_blood::blood_spawining);
}

void spawn_blood::awake() { recyle_particles_performance = Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag)); }

void spawn_blood::configuration_warnings(std::vector<std::string>& out) const {
    for (size_t i = 0; i < blood_boxes.size(); ++i) {
        const GameObject* box = blood_boxes[i].get();
        if (!box) {
            out.push_back(str("blood_boxes[", i, "] is none: that box is left out of the spray"));
            // Same key as the warn_once in blood_spawining for this fault; the two strings must
            // stay alike.
            mark_warned("box none");
        } else if (box->is_template() && !game_object().is_template()) {
            // Reported only when this object is not a template itself. No key is marked, because
            // blood_spawining has no warning of its own for this case.
            out.push_back(str("blood_boxes[", i, "] is the template ", box->path(), ": the spray throws objects of the scene"));
        } else if (const RigidBody* body = box->get_component<RigidBody>(); !body) {
            out.push_back(str("blood_boxes[", i, "] (", box->path(), ") has no RigidBody: it is placed but not thrown"));
            mark_warned("box without body");
        } else if (body->is_kinematic()) {
            out.push_back(str("blood_boxes[", i, "] (", box->path(), ") has a kinematic RigidBody: the throw does not move it"));
        }
    }
    if (power < 0) out.push_back(str("power is ", power, ": the boxes are thrown backwards"));
}

void spawn_blood::blood_spawining() {
    Random& rng = random();
    for (size_t i = 0; i < blood_boxes.size(); ++i) {
        GameObject* box = blood_boxes[i].get();
        if (box) box->transform().set_local_position(Vector3::zero());
        // The draws stand outside the null checks, so a none entry also uses up its seven numbers
        // and the boxes after it fly as they would otherwise.
        const float ox = rng.range(-0.05f, 0.05f);
        const float oy = rng.range(-0.05f, 0.05f);
        const float oz = rng.range(-0.05f, 0.05f);
        RigidBody* body = box ? box->get_component<RigidBody>() : nullptr;
        if (box) {
            // The offset is added to the world position, so it runs along the world axes however
            // the parent is turned.
            box->transform().set_position(box->transform().position() + Vector3{ox, oy, oz});
            if (body) body->set_velocity(transform().position());
            box->set_active(true);
        }
        const float f = rng.range(0.0f, power);
        const float dx = rng.range(-angle, angle);
        const float dy = rng.range(-angle, angle);
        const float dz = rng.range(-angle, angle);
        // The length of d varies with the offsets, and the impulse with it: offsets (0.5, -0.5,
        // 0.5) give (0.5, -0.5, 1.5) before the turn, and f = 2 makes that (1, -1, 3).
        const Vector3 d = transform().rotation() * (Vector3::forward() + Vector3{dx, dy, dz});
        if (body) {
            body->add_force(d * f, ForceMode::impulse);
        } else if (!box) {
            warn_once("box none", "blood_boxes[", i, "] is none; it is left out");
        } else {
            warn_once("box without body", "blood_boxes[", i, "] (", *box, ") has no RigidBody; it is placed but not thrown");
        }
    }
}

}  // namespace warren
