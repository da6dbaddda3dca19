/*
 * Drives a Light from the clock of the ParticleSystem on the same object. The lamp goes dark on
 * awake, and each late_update compares the system's state with what the last look stored, to tell
 * a new play from one running on. A new play restarts the age, which sets the brightness until the
 * span is over.
 */
#include "game/hits/light_flash.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/fx/particle_system.h"
#include "engine/scene/game_object.h"

namespace warren {

void light_flash::reflect(Reflector& r) {
    r.field("light", light);
    r.field("intensity", intensity).at_least(0);
    r.field("seconds", seconds).above(0).unit("s").why("it shows for one frame");
}

Light* light_flash::lamp() const { return light ? light.get() : get_component<Light>(); }

void light_flash::configuration_warnings(std::vector<std::string>& out) const {
    if (!lamp()) out.push_back("there is no Light to flash: set light, or put a Light on this object");
    if (!get_component<ParticleSystem>()) out.push_back("there is no ParticleSystem on this object: nothing starts a flash");
}

void light_flash::awake() {
    if (Light* l = lamp()) l->set_enabled(false);
}

void light_flash::late_update() {
    Light* l = lamp();
    const ParticleSystem* ps = get_component<ParticleSystem>();
    if (!l || !ps) {
        warn_once("never flashes", !l ? "no Light" : "no ParticleSystem", "; it never flashes");
        return;
    }
    // play() sets the clock back to 0; the particles' update moves it on
    // after this, so a clock that went back, or emission that just began,
    // is a new play.
    const bool started = ps->is_emitting() && (!seen_emitting_ || ps->time() < seen_time_);
    // Stored only after the comparison above, which needs the values of the previous look.
    seen_emitting_ = ps->is_emitting();
    seen_time_ = ps->time();
    if (started) age_ = 0;
    else if (age_ >= 0) age_ += time().delta();
    // With seconds at 0 the span is 0: age 0 still passes the test below and lights at full
    // intensity, and the next step of time ends it.
    const float span = seconds > 0 ? seconds : 0;
    if (age_ < 0 || age_ > span) {
        age_ = -1;
        if (l->enabled()) l->set_enabled(false);
        return;
    }
    // A straight fade: intensity 3 over 0.08 s gives 1.5 at age 0.04.
    l->intensity = span > 0 ? intensity * (1 - age_ / span) : intensity;
    if (!l->enabled()) l->set_enabled(true);
}

}  // namespace warren
