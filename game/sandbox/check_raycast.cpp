/*
 * Looks up the main camera anew on each update and turns its centre ray into one stored point,
 * which keeps its last value while there is no camera.
 */
#include "game/sandbox/check_raycast.h"

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

void CheckRaycast::reflect(Reflector& r) { r.state("spawnPos", spawnPos); }

void CheckRaycast::configuration_warnings(std::vector<std::string>& out) const {
    if (!Camera::main(scene())) {
        out.push_back("there is no main camera (an enabled Camera on an active object tagged \"MainCamera\"): "
                      "spawnPos stays where it is until there is one");
        // The same key as in update's warn_once, so a fault told at load is not told again every
        // frame.
        mark_warned("no camera");
    }
}

void CheckRaycast::update() {
    Camera* cam = Camera::main(scene());
    if (!cam) {
        warn_once("no camera", "there is no main camera; spawnPos stays at ", spawnPos, " until there is one");
        return;
    }
    const Ray ray = cam->viewport_point_to_ray({0.5f, 0.5f, 0});
    RaycastHit hit;
    // A miss still gives a point: from origin (0, 2, 0) looking along (0, 0, 1), spawnPos becomes
    // (0, 2, 30).
    if (PhysicsWorld::of(scene()).raycast(ray.origin, ray.direction, hit, maxGrabDistance))
        spawnPos = hit.point;
    else
        spawnPos = ray.origin + ray.direction * maxGrabDistance;
}

}  // namespace warren
