/*
 * Turns a touch of the blade into a blow on what it met. Both physics callbacks just work out a
 * contact point and hand over to blow, which looks up the target's tag in the surface table and
 * runs the effect and the operation of that answer, in the order its effect_after asks for. The
 * effects go through a pool object that awake finds by tag, while targets are changed directly
 * through their components.
 */
#include "game/weapons/crowbar_hit.h"

#include "engine/input/input_system.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/hits/hit_marker.h"
#include "game/hits/recyle_inst.h"
#include "game/hits/surface_table.h"

namespace warren {

void crowbar_hit::reflect(Reflector& r) {
    r.field("dmg", dmg);
    r.field("hit_marker", hit_marker);
    r.state("recyle_particles_performance", recyle_particles_performance);
}

void crowbar_hit::configuration_warnings(std::vector<std::string>& out) const {
    if (!game_object().get_component<Collider>())
        out.push_back("the blade has no collider on its object; the axe hits nothing");
    // A blade that starts switched off has not looked for the pools yet.
    if (!game_object().is_template())
        effect_pools_warning(recyle_particles_performance ? recyle_particles_performance
                                                          : Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag)),
                             out, *this);
}

void crowbar_hit::awake() { recyle_particles_performance = Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag)); }

void crowbar_hit::on_collision_enter(const Collision& c) {
    if (!c.collider) return;
    // A collision without contact points falls back on the other collider's point nearest the
    // blade, the same choice as for a trigger.
    blow(*c.collider, c.point_count > 0 ? c.contact(0).point : c.collider->closest_point(transform().position()));
}

void crowbar_hit::on_trigger_enter(Collider& other) { blow(other, other.closest_point(transform().position())); }

void crowbar_hit::blow(Collider& other, const Vector3& contact) {
    GameObject& target = other.game_object();
    const surface_answer& answer = surface_answer_for(target.tag(), hit_source::blade);
    // The blow lands in the player's hand whatever it meets.
    scene().service<InputSystem>().vibrate(0.035f);
    const Vector3 blade = transform().position();
    // The effect's direction is the blade's world position itself.
    const auto effect = [&] {
        // Tested before the pools are looked up, so a tag without an effect needs no pool object.
        if (answer.effect == impact_effect::none) return;
        if (recyle_inst* pools = effect_pools(recyle_particles_performance, *this))
            request_effect(*pools, answer.effect, contact, blade);
    };
    RigidBody* body = other.attached_rigidbody();
    // A collider without a body is left unpushed, and the rest of its row still runs.
    const auto push = [&] {
        if (body) body->add_explosion_force(static_cast<float>(dmg), contact, k_push_radius, 0.0f, ForceMode::force);
    };

    if (!answer.effect_after) effect();
    // A row ends where what it needs is missing: the effect that follows too.
    switch (answer.operation) {
        // A dmg of 25 becomes 100 on the head. The marker call needs its full name, because the
        // member hit_marker hides the type inside this class.
        case hit_operation::take_dmg: {
            bunny_receive_dmg* zone = target.get_component<bunny_receive_dmg>();
            if (!zone) return;
            ::warren::hit_marker::deal_marked(*zone, zone->is_head ? 4 * dmg : dmg, hit_marker);
            break;
        }
        case hit_operation::explosion_on: {
            petrol_can* can = target.get_component<petrol_can>();
            if (!can) return;
            can->explosion_on();
            push();
            break;
        }
        case hit_operation::push: push(); break;
        case hit_operation::current_health: {
            // Past the prop's own damage entry point: health straight down,
            // and a break only below 0.
            destory_simple* prop = target.get_component<destory_simple>();
            // A prop without a body returns here too, before the subtraction, and so loses no
            // health.
            if (!prop || !body) return;
            push();
            prop->current_health -= dmg;
            // Exactly 0 does not break it: with health 20 and dmg 20 the first blow leaves 0 and
            // the second, at -20, breaks the prop.
            if (prop->current_health < 0) prop->Destroyy();
            break;
        }
        default: break;
    }
    if (answer.effect_after) effect();
}

}  // namespace warren
