/*
 * Takes one reading of Q each frame and derives both the clock's scale and its fixed step from it.
 */
#include "game/sandbox/slow_motion.h"

#include "engine/core/clock.h"
#include "engine/input/input_system.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

void SlowMotion::reflect(Reflector& r) { r.field("enableSloMo", enableSloMo); }

void SlowMotion::update() {
    if (!enableSloMo) return;
    Clock& clock = scene().time();
    const float scale = Input::of(*this).get_key(Key::q) ? slow_scale : 1.0f;
    clock.set_scale(scale);
    // With Q held the step is 0.25 x 0.02 = 0.005 s.
    clock.set_fixed_delta(scale * normal_step);
}

}  // namespace warren
