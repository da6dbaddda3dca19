/*
 * Turns one ray per frame into the pose of the laser's dot and the end of its beam; no state is
 * kept between frames except the transforms of the placed objects, so the beam step has to come
 * after the dot step.
 */
#include "game/weapons/laser_script.h"

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/line_renderer.h"
#include "engine/scene/scene.h"

namespace warren {

void laser_script::reflect(Reflector& r) {
    r.field("point", point);
    r.field("originShooting", originShooting);
    r.field("start_laser", start_laser);
}

// start_laser gets no message because update simply skips it when unset.
void laser_script::configuration_warnings(std::vector<std::string>& out) const {
    if (!originShooting) out.push_back("laser_script.originShooting is not set: the laser casts no beam");
    if (!point) out.push_back("laser_script.point is not set: the laser shows no dot");
}

void laser_script::update() {
    const GameObject* emitter = originShooting.get();
    if (!emitter) {
        warn_once("no origin", "originShooting is not set; the laser casts no beam");
        return;
    }
    const Vector3 from = emitter->transform().position();
    RaycastHit hit;
    if (PhysicsWorld::of(scene()).raycast(from, emitter->transform().forward(), hit)) {
        // The surface normal becomes the forward axis, so a dot on a level floor faces straight
        // up.
        const Quaternion facing = Quaternion::look_rotation(hit.normal, Vector3::up());
        if (GameObject* dot = point.get()) dot->transform().set_position_and_rotation(hit.point, facing);
        if (GameObject* second = start_laser.get()) second->transform().set_position_and_rotation(hit.point, facing);
    }
    // A beam, where the emitter carries a line: from the emitter to the dot.
    if (LineRenderer* beam = emitter->get_component<LineRenderer>(); beam && point) {
        // Both points below are world positions, so the line must not apply the emitter's own
        // transform to them.
        beam->use_world_space = true;
        beam->set_position_count(2);
        beam->set_position(0, from);
        // Read back from the dot rather than from hit, which holds no result after a miss; the
        // beam then ends at the dot's last place.
        beam->set_position(1, point->transform().position());
    }
}

}  // namespace warren
