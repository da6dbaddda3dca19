/*
 * Forwards a hit on a glass pane to the destroy_object of the object in aim_object, leaving the
 * amount as it came. The link is looked up at every hit, so nothing is cached that could go stale
 * when the door or its component is removed.
 */
#include "game/destruction/to_parent_connect.h"

#include "engine/core/log.h"
#include "game/destruction/destroy_object.h"

namespace warren {

void to_parent_connect::reflect(Reflector& r) {
    r.field("aim_object", aim_object);
    r.operation("hitted_glass", this, &to_parent_connect::hitted_glass);
}

void to_parent_connect::configuration_warnings(std::vector<std::string>& out) const {
    if (const GameObject* o = aim_object.get()) {
        if (!o->get_component<destroy_object>())
            out.push_back(str("aim_object (", o->path(), ") has no destroy_object; hits on this pane do nothing"));
    } else {
        out.push_back("aim_object is empty; hits on this pane do nothing");
    }
}

void to_parent_connect::hitted_glass(int32_t dmg) {
    if (GameObject* o = aim_object.get())
        if (destroy_object* d = o->get_component<destroy_object>()) d->Input_damage(dmg, true);
}

}  // namespace warren
