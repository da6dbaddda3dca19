#include "game/weapons/scope_zoom.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "game/weapons/firearm.h"

namespace warren {

void scope_zoom::reflect(Reflector& r) {
    r.field("weapon", weapon);
    r.field("view", view);
    r.field("field_of_view", field_of_view);
}

void scope_zoom::configuration_warnings(std::vector<std::string>& out) const {
    if (!view) out.push_back("scope_zoom.view is not set: nothing zooms");
    if (const GameObject* w = weapon.get(); !w || !w->get_component<firearm>())
        out.push_back("scope_zoom.weapon names no object with a firearm (assault57 or old_pistol): nothing zooms");
    if (!(field_of_view > 0 && field_of_view < 180))
        out.push_back(str("scope_zoom.field_of_view is ", field_of_view, ": a field of view lies between 0 and 180 degrees"));
}

void scope_zoom::on_enable() {
    if (Camera* c = view.get()) {
        base_ = c->field_of_view;
        have_base_ = true;
    }
}

void scope_zoom::on_disable() {
    if (Camera* c = view.get(); c && have_base_) c->field_of_view = base_;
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
    const float t = mathf::clamp(15.0f * time().delta(), 0.0f, 1.0f);
    c->field_of_view += (target - c->field_of_view) * t;
}

}  // namespace warren
