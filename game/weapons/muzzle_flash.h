#pragma once
// The flash at the muzzle: one on each copy of a firearm's `muzzle`
// template. Each frame it sits on its muzzle point with a fresh roll of 0..89
// whole degrees about its forward axis, grows by step_size_increase per axis
// while increase_time lasts, then shrinks by step_size_decrease while
// decrease_time lasts, and removes its object when the shrink budget is
// spent. Its life is counted in frames: the budgets fall by a fixed step
// per frame, whatever the frame time.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class muzzle_flash : public Component {
    WARREN_COMPONENT(muzzle_flash)
public:
    Ref<GameObject> origin;         // the muzzle point it follows; set by the fire sequence
    float increase_time = 0;        // growth budget
    float decrease_time = 0;        // shrink budget
    float step_size_increase = 0;   // per frame: growth of each scale axis and fall of increase_time
    float step_size_decrease = 0;   // per frame: shrink of each scale axis and fall of decrease_time
    bool max_size_reached = false;  // growth is over; shrinking may start
    Vector3 scale_increase;         // the scale of the next growth step
    Vector3 scale_decrease;         // the scale of the next shrink step

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void update() override;
};

}  // namespace warren
