#pragma once
// Bullet holes: where a shot lands on a surface that keeps a mark (the
// surface table's `holes` column: walls, ground, wood, metal; never glass,
// a bunny or a tag outside the table), a dark hole is laid flat on it, its
// face along the surface's normal, turned about it by a different angle each
// time. The holes are a fixed ring of `pool_size` copies of the template
// `hole` (an object with a Decal on it or below it), made when the component
// starts and kept for the scene's life: a new hole takes the oldest one.
//
// A hole follows the object that was hit (a crate knocked over carries its
// holes along) by keeping its place in that object's own space; it goes at
// once when that object is destroyed, broken or switched off. It shows
// fully for `fade_after` seconds of game time, then fades out over
// `fade_time` seconds (in a few steps, each a material of its own the holes
// share, so the holes of one step are one draw) and is put away.
//
// It lives on the effect pools' object (tagged "rycle"), where the shot
// queue finds it. It only draws: it adds no collider and nothing the game
// computes reads it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/decal.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class bullet_holes : public Component {
    WARREN_COMPONENT(bullet_holes)
public:
    Ref<GameObject> hole;      // template of one hole: a Decal on it or below it
    int32_t pool_size = 24;    // holes showing at once at most
    float fade_after = 8;      // seconds a hole shows fully
    float fade_time = 2;       // seconds it then takes to fade out

    int32_t next_hole = 0;     // the ring's slot the next shot takes

    static constexpr int k_fade_steps = 8;

    // A hole at `point` on `on`, facing along `normal` (world space).
    void mark(GameObject& on, const Vector3& point, const Vector3& normal);

    // One slot of the ring.
    struct Slot {
        Ref<GameObject> object;  // the copy of `hole`
        Ref<Decal> decal;
        Ref<GameObject> on;      // what it lies on; none: put away
        Vector3 local_position;  // in `on`'s own space
        Quaternion local_rotation;
        float age = 0;           // seconds since it was made
        int fade_step = 0;       // the material it draws with: 0 full .. k_fade_steps - 1 faintest
    };
    const std::vector<Slot>& slots() const { return slots_; }
    // The material of a fade step (0: the hole's own colour).
    const Material* fade_material(int step) const;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void late_update() override;

private:
    void put_away(Slot& s);
    void follow(Slot& s);

    std::vector<Slot> slots_;
    std::array<Asset<Material>, k_fade_steps> fades_;
};

}  // namespace warren
