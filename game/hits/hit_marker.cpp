#include "game/hits/hit_marker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/input/input_system.h"
#include "engine/scene/scene.h"
#include "game/enemies/bunny_receive_dmg.h"

namespace warren {

void hit_marker::reflect(Reflector& r) {
    r.field("duration", duration).above(0).unit("s").why("no marker shows");
    r.field("size", size).above(0).why("no marker shows");
    r.field("strong_scale", strong_scale).above(0).why("the strong marker does not show");
    r.field("color", color);
    r.field("strong_color", strong_color);
    r.state("time_left", time_left);
    r.state("strong", strong);
    r.operation("show", this, &hit_marker::show);
}

void hit_marker::show(bool strong_hit) {
    // A strong marker still showing stays strong through a normal hit.
    strong = strong_hit || (strong && time_left > 0);
    time_left = duration > 0 ? duration : 0;
}

void hit_marker::update() {
    // Real time: the marker reads the same in slow motion.
    if (time_left > 0) time_left = std::max(0.0f, time_left - time().unscaled_delta());
}

void hit_marker::draw(ControlDrawList& out) const {
    if (!(time_left > 0) || !(duration > 0) || !(size > 0)) return;
    const float scale = strong ? (strong_scale > 0 ? strong_scale : 1) : 1;
    const float reach = size * out.font_size() * scale;
    if (!std::isfinite(reach) || reach <= 0) return;
    const float gap = reach * 0.4f;
    const float thickness = std::max(1.5f, out.font_size() * 0.1f) * scale;
    const Vector3 c = strong ? strong_color : color;
    // Full for the first half, then fading out.
    const float alpha = std::clamp(2 * time_left / duration, 0.0f, 1.0f);
    const ShapeColor shade{c.x, c.y, c.z, alpha};
    // A dark edge under the ticks keeps them readable on the sky as on a wall.
    const ShapeColor edge{0, 0, 0, alpha * 0.6f};
    const float rim = std::max(1.0f, thickness * 0.5f);
    const Vector2 mid{out.display().x * 0.5f, out.display().y * 0.5f};
    constexpr float k_diagonal = 0.70710678f;
    constexpr Vector2 k_corners[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (const bool under : {true, false})
        for (const Vector2 d : k_corners) {
            const Vector2 u{d.x * k_diagonal, d.y * k_diagonal};
            const float from = gap - (under ? rim : 0), to = reach + (under ? rim : 0);
            out.line({mid.x + u.x * from, mid.y + u.y * from}, {mid.x + u.x * to, mid.y + u.y * to}, under ? edge : shade,
                     under ? thickness + 2 * rim : thickness);
        }
}

void hit_marker::deal_marked(bunny_receive_dmg& zone, int32_t dmg, const Ref<GameObject>& marker) {
    const bool was_dead = zone.dead;
    const bool head = zone.is_head;
    zone.take_dmg(dmg);
    if (was_dead) return;
    if (GameObject* o = marker.get())
        if (hit_marker* m = o->get_component<hit_marker>()) {
            const bool strong = head || zone.dead;
            m->show(strong);
            // The player feels the hit too, harder on a head or a kill.
            m->scene().service<InputSystem>().vibrate(strong ? 0.05f : 0.025f);
        }
}

}  // namespace warren
