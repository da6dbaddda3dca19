#pragma once
// Turns its object within a bounded cone around the orientation it had when
// it was created, smoothed. In relative mode the look joystick moves a target
// pitch (x) and yaw (y) by joystick × 0.25 × the menu's look-sensitivity
// slider × rotationSpeed degrees a frame, held within ± half of
// rotationRange; a released joystick leaves the target where it is. In
// pointer mode (relative false) the target follows the pointer across the
// screen from one edge of the range to the other. Either way the applied
// angles follow the target by critically damped smoothing over dampingTime
// seconds. Pushing the joystick up raises the view.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"

namespace warren {

class Joystick;
class UI_Manager;

class MouseRotator : public Component {
    WARREN_COMPONENT(MouseRotator)
public:
    // ---- set by the level designer ------------------------------------------------
    Ref<Joystick> camJoystick;
    Ref<UI_Manager> uiManager;                 // source of the camSensitivitySlider
    Vector2 rotationRange{70, 70};             // degrees: full pitch (x) and yaw (y) range
    float rotationSpeed = 10;                  // look gain
    float dampingTime = 0.2f;                  // seconds
    bool autoZeroVerticalOnMobile = true;      // kept for the level's own use; not read
    bool autoZeroHorizontalOnMobile = false;   // kept for the level's own use; not read
    bool relative = true;                      // false: the pointer position sets the angles

    // ---- state ------------------------------------------------------------------------
    const Vector3& target_angles() const { return targetAngles; }
    const Vector3& follow_angles() const { return followAngles; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void update() override;

private:
    float slider_value();

    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_manager{"manager"};
    static constexpr WarnKey fault_slider{"slider"};
    static constexpr WarnKey fault_numbers{"numbers"};
    Vector3 targetAngles, followAngles, followVelocity;
    Quaternion originalRotation;
};

// Critically damped smoothing of `current` toward `target` over about
// `smooth_time` seconds (the time to cover most of the way), with no speed
// limit; `velocity` carries the rate from call to call. It never overshoots
// the target.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt);

}  // namespace warren
