/*
 * Narrows a camera's view while a firearm aims, working from values recorded when the component is
 * enabled. on_enable stores the camera's field of view and the objects' scales, late_update eases
 * between that base and the zoomed view, and on_disable puts both back. Without a camera at
 * enable, late_update does nothing.
 */
#include "game/weapons/scope_zoom.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "game/weapons/firearm.h"

namespace warren {

void scope_zoom::reflect(Reflector& r) {
    r.field("weapon", weapon);
    r.field("view", view);
    r.field("field_of_view", field_of_view).above(0).below(180).unit("degrees");
    r.field("screen_fixed", screen_fixed);
}

void scope_zoom::configuration_warnings(std::vector<std::string>& out) const {
    if (!view) out.push_back("scope_zoom.view is not set: nothing zooms");
    if (const GameObject* w = weapon.get(); !w || !w->get_component<firearm>())
        out.push_back("scope_zoom.weapon names no object with a firearm (assault57 or old_pistol): nothing zooms");
}

void scope_zoom::on_enable() {
    if (Camera* c = view.get()) {
        base_ = c->field_of_view;
        have_base_ = true;
    }
    rest_scales_.clear();
    // An empty reference still gets an entry, so indexes match screen_fixed.
    for (const Ref<GameObject>& o : screen_fixed) rest_scales_.push_back(o ? o->transform().local_scale() : Vector3{1, 1, 1});
}

void scope_zoom::scale_screen_fixed(float fov) {
    // What spans a given width on the screen shrinks with the tangent of half the view.
    constexpr float half_rad = 3.14159265f / 360.0f;
    // From a base of 60 degrees down to 25, k is tan 12.5 / tan 30, about 0.38.
    const float k = have_base_ ? std::tan(fov * half_rad) / std::tan(base_ * half_rad) : 1.0f;
    for (size_t i = 0; i < screen_fixed.size() && i < rest_scales_.size(); ++i)
        if (GameObject* o = screen_fixed[i].get()) o->transform().set_local_scale(rest_scales_[i] * k);
}

void scope_zoom::on_disable() {
    // Restored at once, not eased, so the next on_enable cannot record a half-zoomed view as the
    // base.
    if (Camera* c = view.get(); c && have_base_) c->field_of_view = base_;
    scale_screen_fixed(base_);
    have_base_ = false;
    aiming_ = false;
}

void scope_zoom::late_update() {
    Camera* c = view.get();
    const GameObject* w = weapon.get();
    const firearm* gun = w ? w->get_component<firearm>() : nullptr;
    if (!c || !have_base_) return;
    aiming_ = gun && gun->button_aim && !gun->in_reload && !gun->running && !gun->_3rd_view &&
              field_of_view > 0 && field_of_view < 180;
    const float target = aiming_ ? field_of_view : base_;
    // At 0.02 s a frame covers 0.3 of the remaining gap, 60 towards 25 giving 49.5; the clamp
    // stops frames over 1/15 s from overshooting.
    const float t = mathf::clamp(15.0f * time().delta(), 0.0f, 1.0f);
    c->field_of_view += (target - c->field_of_view) * t;
    scale_screen_fixed(c->field_of_view);
}

}  // namespace warren
