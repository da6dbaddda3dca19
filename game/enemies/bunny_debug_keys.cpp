/*
 * Lets a tester hurt or ignite the bunny being looked at. update() polls the two keys and casts a
 * ray only in a frame where one goes down. The zone it finds gets the same take_dmg and Burn_me
 * calls as in play, so head doubling, head loss and death follow their normal path.
 */
#include "game/enemies/bunny_debug_keys.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/killer_bunny.h"

namespace warren {

void bunny_debug_keys::reflect(Reflector& r) {
    r.field("damage_key", damage_key);
    r.field("burn_key", burn_key);
    r.field("damage", damage);
    r.field("max_distance", max_distance).above(0).unit("m").why("the keys hit nothing");
}

void bunny_debug_keys::configuration_warnings(std::vector<std::string>& out) const {
}

bunny_receive_dmg* bunny_debug_keys::zone_under_crosshair() const {
    GameObject* cam = scene().find_with_tag(k_main_camera_tag);
    // Without a main camera, or with a reach that is zero, negative or not finite, nothing counts
    // as hit.
    if (!cam || !std::isfinite(max_distance) || max_distance <= 0) return nullptr;
    RaycastHit hit;
    const Transform& t = cam->transform();
    if (!PhysicsWorld::of(scene()).raycast(t.position(), t.forward(), hit, max_distance)) return nullptr;
    if (!hit.game_object || !hit.game_object->compare_tag("body")) return nullptr;
    return hit.game_object->get_component<bunny_receive_dmg>();
}

void bunny_debug_keys::update() {
    const InputState& in = Input::of(*this);
    const bool hurt = in.get_key_down(damage_key), burn = in.get_key_down(burn_key);
    if (!hurt && !burn) return;
    bunny_receive_dmg* zone = zone_under_crosshair();
    if (!zone) {
        Log::info("bunny_debug_keys: no bunny under the crosshair");
        return;
    }
    // With both keys down in one frame the damage lands first, so a bunny it kills is not set
    // alight.
    if (hurt) zone->take_dmg(damage);
    if (burn) zone->Burn_me();
    const GameObject* root = zone->bunny_main.get();
    // Health is read after the hit; a new fire's first 5 points fall a frame later and are not in
    // it yet.
    const killer_bunny* bunny = root ? root->get_component<killer_bunny>() : nullptr;
    Log::info(str("bunny_debug_keys: ", hurt ? "hit " : "set alight ", zone->game_object().path(),
                  bunny ? str(": health ", bunny->health, bunny->already_died ? ", dead" : "") : std::string()));
}

}  // namespace warren
