#include "game/hits/shoot_handle.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/hits/bullet_holes.h"
#include "game/hits/hit_marker.h"
#include "game/hits/recyle_inst.h"
#include "game/hits/surface_table.h"

namespace warren {

namespace {

constexpr float k_blast_radius = 10;  // metres

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void shoot_handle::reflect(Reflector& r) {
    r.field("recyle_particles_performance", recyle_particles_performance);
    r.field("hit_marker", hit_marker);
}

void shoot_handle::awake() {
    recyle_particles_performance = Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag));
    added_shoots.reserve(64);
}

void shoot_handle::configuration_warnings(std::vector<std::string>& out) const {
    if (game_object().is_template()) return;
    effect_pools_warning(recyle_particles_performance, out, *this);
}

void shoot_handle::register_shoot(Vector3 pos, Vector3 rot, int32_t dmg) { added_shoots.emplace_back(pos, rot, dmg); }

void shoot_handle::update() {
    // No answer registers a shot, so the list does not change under the walk.
    for (const add_shoot& s : added_shoots) shoot(s.pos, s.rot, s.dmg);
    added_shoots.clear();
}

void shoot_handle::say_once(const GameObject& hit, const char* what) {
    // Keyed by the hit object and the fault; the object's path is only built to say it.
    warn_once({what, hit}, "a shot hit ", hit, " tagged \"", hit.tag(), "\", which ", what,
              "; that part of the hit does nothing");
}

void shoot_handle::shoot(Vector3 pos, Vector3 rot, int32_t dmg) {
    if (!finite(pos) || !finite(rot) || rot.sqr_magnitude() == 0) {
        warn_once("no ray", "a shot from ", pos, " along ", rot, " is no ray; such shots hit nothing");
        return;
    }
    RaycastHit hit;
    if (!PhysicsWorld::of(scene()).raycast(pos, rot, hit) || !hit.game_object) return;
    GameObject& obj = *hit.game_object;
    const surface_answer& answer = surface_answer_for(obj.tag(), hit_source::shot);
    if (answer.effect == impact_effect::none && answer.operation == hit_operation::none) return;
    const Vector3 P = hit.point;
    const Vector3 D = pos - P;  // back toward the shooter
    const auto effect = [&] {
        if (answer.effect == impact_effect::none) return;
        if (recyle_inst* pools = effect_pools(recyle_particles_performance, *this))
            request_effect(*pools, answer.effect, P, D);
    };

    if (!answer.effect_after) effect();
    // Components are looked up on the collider's own object, never its parents.
    switch (answer.operation) {
        case hit_operation::take_dmg:
            if (auto* zone = obj.get_component<bunny_receive_dmg>()) ::warren::hit_marker::deal_marked(*zone, dmg, hit_marker);
            else say_once(obj, "has no bunny_receive_dmg");
            break;
        case hit_operation::explosion_on:
            if (auto* can = obj.get_component<petrol_can>()) can->explosion_on();
            else say_once(obj, "has no petrol_can");
            break;
        case hit_operation::push:
            // A loose body takes a tenth of the damage, in whole numbers.
            if (auto* body = obj.get_component<RigidBody>())
                body->add_explosion_force(static_cast<float>(dmg / 10), P, k_blast_radius, 0, ForceMode::force);
            break;
        case hit_operation::Receive_DMG:
            // A breakable prop is pushed by the whole damage, then takes it.
            if (auto* prop = obj.get_component<destory_simple>()) {
                if (auto* body = obj.get_component<RigidBody>())
                    body->add_explosion_force(static_cast<float>(dmg), P, k_blast_radius, 0, ForceMode::force);
                else say_once(obj, "has a destory_simple but no RigidBody to push");
                prop->Receive_DMG(dmg, false);
            }
            break;
        default: break;
    }
    if (answer.effect_after) effect();
    // The mark is drawn only: it comes after everything the shot does.
    if (const surface_row* row = find_surface(obj.tag()); row && row->holes)
        if (GameObject* pools = recyle_particles_performance.get())
            if (auto* holes = pools->get_component<bullet_holes>()) holes->mark(obj, P, hit.normal);
}

}  // namespace warren
