#include "game/destruction/destory_simple.h"

namespace warren {

void destory_simple::reflect(Reflector& r) {
    r.field("To_delte", To_delte);
    r.field("To_drop", To_drop);
    r.field("active_skins", active_skins);
    r.field("destroy_colliders", destroy_colliders);
    r.field("break_sound", break_sound);
    r.field("Burned", Burned);
    r.field("health", health);
    r.field("current_health", current_health);
    r.field("fire_on_object", fire_on_object);
    r.operation("Destroyy", this, &destory_simple::Destroyy);
}

void destory_simple::start() { health = current_health; }

// Interface only so far: breaking and burning are being built.
void destory_simple::Receive_DMG(int32_t, bool) {}
void destory_simple::Destroyy() {}
Sequence destory_simple::firee() { co_return; }

}  // namespace warren
