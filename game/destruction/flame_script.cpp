/*
 * Turns a fireball's first touch into an effect on the thing it met. Solid contacts and triggers
 * both end in touched(), which looks up the other object's tag in the surface table and acts on
 * the operation it gets back. Bunny zones are called by operation name, props and cans through
 * their own types. Afterwards the fireball's own body is stopped, unless the other object is a
 * fireball too.
 */
#include "game/destruction/flame_script.h"

#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/hits/surface_table.h"

namespace warren {

namespace {

// A bunny's damage zone, by its operations' names.
constexpr const char* k_zone = "bunny_receive_dmg";
constexpr const char* k_fireball_tag = "fireball";

// An operation the component does not have is skipped silently, so the names used below must match
// those registered in the zone's reflect().
void call(Component& c, const char* operation, const OperationArg& arg) {
    if (const Operation* op = find_operation(c, operation)) op->call(c, arg);
}

}  // namespace

void flame_script::reflect(Reflector& r) { r.field("dmg", dmg); }

void flame_script::on_collision_enter(const Collision& c) {
    if (c.collider) touched(*c.collider);
}

void flame_script::on_trigger_enter(Collider& other) { touched(other); }

void flame_script::touched(Collider& other) {
    GameObject& o = other.game_object();
    Scene& s = scene();
    switch (surface_answer_for(o.tag(), hit_source::fireball).operation) {
        case hit_operation::Burn_me:
            if (Component* zone = o.get_component(k_zone)) {
                // Fire comes before damage because start_burning() refuses a dead bunny: if these
                // 100 points killed it first, its skin would never change to the burnt one. On a
                // head zone they count as 200.
                call(*zone, "Burn_me", OperationArg{});
                OperationArg hundred;
                hundred.kind = ArgKind::integer;
                hundred.i = 100;
                call(*zone, "take_dmg", hundred);
            }
            break;
        case hit_operation::Receive_DMG:
            if (destory_simple* prop = o.get_component<destory_simple>()) {
                prop->Receive_DMG(dmg, true);
                // Takes effect only at the end of the frame, so the body can still be used after
                // the switch.
                s.destroy(game_object());
            }
            break;
        case hit_operation::explosion_on:
            if (petrol_can* can = o.get_component<petrol_can>()) {
                can->explosion_on();
                s.destroy(game_object());
            }
            break;
        case hit_operation::Destroyy:
            // Glass breaks at the first fireball, whatever its health.
            if (destory_simple* prop = o.get_component<destory_simple>()) prop->Destroyy();
            break;
        default: break;
    }
    // Made after the surface's test, whatever it matched: the fireball stops
    // where it touched anything but another fireball.
    if (!o.compare_tag(k_fireball_tag))
        if (RigidBody* rb = get_component<RigidBody>()) rb->set_kinematic(true);
}

}  // namespace warren
