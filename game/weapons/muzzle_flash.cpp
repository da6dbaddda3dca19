/*
 * Plays a flash as two budgets that run down frame by frame. awake() prepares the first scale of
 * each phase, and update() then applies the stored scale and works out the next one from it.
 * Growth has to use up its budget before max_size_reached lets shrinking begin.
 */
#include "game/weapons/muzzle_flash.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/scene.h"

namespace warren {

void muzzle_flash::reflect(Reflector& r) {
    r.field("origin", origin);
    r.field("increase_time", increase_time);
    r.field("decrease_time", decrease_time);
    r.field("step_size_increase", step_size_increase);
    r.field("step_size_decrease", step_size_decrease);
    r.state("max_size_reached", max_size_reached);
    r.state("scale_increase", scale_increase);
    r.state("scale_decrease", scale_decrease);
}

void muzzle_flash::configuration_warnings(std::vector<std::string>& out) const {
    if (increase_time > 0 && !(step_size_increase > 0))
        out.push_back(str("step_size_increase is ", step_size_increase, " with increase_time ", increase_time,
                          ": the flash would grow for ever and never go"));
    else if (decrease_time > 0 && !(step_size_decrease > 0))
        out.push_back(str("step_size_decrease is ", step_size_decrease, " with decrease_time ", decrease_time,
                          ": the flash would never go"));
}

void muzzle_flash::awake() {
    // Both start from the scale the copy was made with, and both add.
    const Vector3 s = transform().local_scale();
    scale_increase = s + Vector3{step_size_increase, step_size_increase, step_size_increase};
    scale_decrease = s + Vector3{step_size_decrease, step_size_decrease, step_size_decrease};
}

void muzzle_flash::update() {
    // Taking the rotation from the origin each frame discards the last roll; without an origin the
    // rolls add up.
    if (const GameObject* o = origin.get())
        transform().set_position_and_rotation(o->transform().position(), o->transform().rotation());
    transform().rotate(Vector3::forward(), static_cast<float>(scene().random().range(0, 89)), Space::self);

    if (increase_time > 0) {
        increase_time -= step_size_increase;
        transform().set_local_scale(scale_increase);
        const float g = step_size_increase;
        scale_increase = transform().local_scale() + Vector3{g, g, g};
    } else {
        max_size_reached = true;
    }
    // The first shrink scale comes from awake(), not from the size reached. With scale 1, both
    // steps 0.25, increase_time 0.75 and decrease_time 0.5, the frames show 1.25, 1.5, 1.75, then
    // 1.25 and 1.0, and the object goes in that fifth frame.
    if (decrease_time > 0 && max_size_reached) {
        decrease_time -= step_size_decrease;
        transform().set_local_scale(scale_decrease);
        const float d = step_size_decrease;
        scale_decrease = transform().local_scale() - Vector3{d, d, d};
    }
    // A budget that is no multiple of its step ends below zero, hence the second test.
    if (decrease_time == 0 || (decrease_time < 0 && max_size_reached)) scene().destroy(game_object());
}

}  // namespace warren
