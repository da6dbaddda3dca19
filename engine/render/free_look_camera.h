#pragma once
// A free-flying view for looking round a level before a player body exists
// (and for level designers). Put it on the camera object.
//
// Desktop: click to capture the mouse, then the mouse looks; Escape lets the
// mouse go. W, A, S, D move along the view, E and Q rise and sink, Left Shift
// goes faster. Touch: dragging one finger looks.
// It runs on unscaled time, so slow motion and pause do not hold it.

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class FreeLookCamera : public Component {
    WARREN_COMPONENT(FreeLookCamera)
public:
    static constexpr bool unique_per_object = true;  // two would fly one transform two ways
    float move_speed = 4;          // metres per second
    float fast_multiplier = 3;     // while Left Shift is held
    float look_sensitivity = 2;    // degrees per unit of "Mouse X" / "Mouse Y"
    float touch_sensitivity = 0.2f; // degrees per pixel a finger moves
    float min_pitch = -85, max_pitch = 85;  // degrees; positive looks down

    void reflect(Reflector& r) override;
    void start() override;
    void update() override;

private:
    float yaw_ = 0, pitch_ = 0;
};

}  // namespace warren
