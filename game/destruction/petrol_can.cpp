#include "game/destruction/petrol_can.h"

namespace warren {

void petrol_can::reflect(Reflector& r) {
    r.field("fire_ball", fire_ball);
    r.field("force", force);
    r.field("fireball_count", fireball_count);
    r.field("explosion", explosion);
    r.field("Audio_on", Audio_on);
    r.field("Straight_start", Straight_start);
    r.operation("explosion_on", this, &petrol_can::explosion_on);
}

void petrol_can::start() {}

// Interface only so far: the explosion is being built.
void petrol_can::explosion_on() {}
Sequence petrol_can::Execute_explosion_little_delay() { co_return; }

}  // namespace warren
