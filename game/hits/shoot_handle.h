#pragma once
// The shot queue: the one shoot_handle of the scene. The firearms' fire
// sequences register every bullet as a record (origin, direction, damage)
// and fire nothing themselves; the next per-frame pass casts one ray per
// record, in registration order, and answers the tag of the collider hit
// by the shot column of the surface table (surface_table.h):
//   take_dmg      on its bunny_receive_dmg, then blood
//   explosion_on  on its petrol_can, after the metal effect
//   push          a blast of dmg / 10 (whole numbers) on its own rigid
//                 body, if it has one ("metall")
//   Receive_DMG   with a destory_simple, a blast of dmg on its rigid body,
//                 then Receive_DMG(dmg, false) ("wood")
// and the stone effect for "stone" and "Untagged", the dirt effect for
// "dirt". Any other tag ("glass", "metall_door", ...) gets nothing. Components are
// looked up on the collider's own object, never its parents. Every effect
// sits at the hit point and faces back toward the shot's origin; blasts are
// forces (not impulses) centred on the hit, radius 10 m.
//
// A shot that damages a bunny shows the player's hit marker (the object in
// `hit_marker`, hit_marker.h); one on a surface whose row keeps holes leaves
// a bullet hole (bullet_holes.h, beside the effect pools). Neither changes
// what the shot does.
//
// The sequences register after the frame's updates, so a shot is resolved
// in the following frame, from the origin it was fired from.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class shoot_handle : public Component {
    WARREN_COMPONENT(shoot_handle)
public:
    // One registered bullet, a plain value.
    struct add_shoot {
        Vector3 pos;      // world origin of the ray (the aim camera, not the muzzle)
        Vector3 rot;      // world direction of the ray, any length (not angles)
        int32_t dmg = 0;  // the weapon's Joule
        add_shoot(Vector3 pos_, Vector3 rot_, int32_t dmg_) : pos(pos_), rot(rot_), dmg(dmg_) {}
    };

    // The object tagged "rycle", found when the component is created
    // (whatever the level put here).
    Ref<GameObject> recyle_particles_performance;
    // The player's HUD object with its hit_marker; none: no marker shows.
    Ref<GameObject> hit_marker;

    // Appends one record; resolved at the next per-frame pass.
    void register_shoot(Vector3 pos, Vector3 rot, int32_t dmg);
    // Resolves one shot now: the ray and the answer to the tag it meets.
    void shoot(Vector3 pos, Vector3 rot, int32_t dmg);

    const std::vector<add_shoot>& pending() const { return added_shoots; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void update() override;

private:
    // One message per fault and hit object: a hit whose object lacks what
    // its tag promises.
    void say_once(const GameObject& hit, const char* what);

    std::vector<add_shoot> added_shoots;  // kept and reused: cleared, never shrunk
};

}  // namespace warren
