#pragma once
// A menu slider with a range and a value. Game code reads `value` directly
// (a look-sensitivity multiplier, a volume); it always lies in the range:
// a level value outside it is clamped when the slider wakes, set_value
// clamps, and dragging cannot leave it. A range given the wrong way round
// (min_value above max_value) still works, from the smaller to the larger.

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/ui_element.h"

namespace warren {

class UISlider : public UIElement {
    WARREN_COMPONENT(UISlider)
public:
    // ---- designer fields ----------------------------------------------------
    std::string label;
    float min_value = 0;
    float max_value = 1;
    float value = 0.5f;
    bool whole_numbers = false;  // values are rounded to whole numbers

    // Clamps (and rounds) into the range; a value that is not a number is
    // refused with a message and the old value stays.
    void set_value(float v);
    // What set_value would store for v.
    float clamped(float v) const;
    float lowest() const;
    float highest() const;

    void awake() override;
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    std::optional<float> woke_outside_;  // the level's value, when awake had to clamp it
};

}  // namespace warren
