/*
 * Remembers the pose the object has in start() and compares its world y with height in
 * fixed_update(); a drop below that line leads to respawn(), which counts it and restores the pose
 * in one of three ways. fixed_update() reads the position that start() stored, so start() has to
 * run first.
 */
#include "engine/physics/kill_height.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

void KillHeight::reflect(Reflector& r) {
    r.field("height", height);
    r.state("start_position", start_position_);
    r.state("start_rotation", start_rotation_);
    r.state("respawns", respawns_);
}

void KillHeight::configuration_warnings(std::vector<std::string>& out) const {
    // The test is strict: with height -20, a start at exactly y -20 gives no warning.
    if (transform().position().y < height) {
        out.push_back(str("KillHeight: the object starts at y ", transform().position().y, ", below height ", height,
                          ": it would be put back there every step"));
    }
}

void KillHeight::start() {
    start_position_ = transform().position();
    start_rotation_ = transform().rotation();
}

void KillHeight::fixed_update() {
    // A start below the height would put it back every step; the warning said so.
    if (transform().position().y < height && start_position_.y >= height) respawn();
}

void KillHeight::respawn() {
    ++respawns_;
    GameObject& o = game_object();
    // The controller is looked up first, so an object that also has a RigidBody is moved through
    // the controller alone.
    if (auto* cc = o.get_component<CharacterController>()) {
        transform().set_rotation(start_rotation_);
        cc->teleport(start_position_);
    } else if (auto* rb = o.get_component<RigidBody>()) {
        rb->set_position(start_position_);
        rb->set_rotation(start_rotation_);
        rb->set_velocity(Vector3::zero());
        rb->set_angular_velocity(Vector3::zero());
    } else {
        transform().set_position(start_position_);
        transform().set_rotation(start_rotation_);
    }
}

}  // namespace warren
