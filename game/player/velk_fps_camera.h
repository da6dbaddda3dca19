#pragma once
// The look camera of the joystick-driven player. Each frame (update) it turns
// the view by the look joystick: yaw and pitch change by
// joystick × sensitivity × 0.25 × the menu's look-sensitivity slider degrees,
// the pitch stays within [maxDownAngle, maxUpAngle], the player's body turns
// by the same yaw about its own up axis, and the view moves to its mount
// point on the body. So the view object must not be a child of the body (the
// body's yaw would count twice).
//
// Pushing the joystick up tilts the view up. Shake(magnitude, duration) rolls
// the view in a jitter whose envelope falls linearly from `magnitude` degrees
// to 0 over `duration` seconds; each call runs on its own, the last one to
// write in a frame wins and the first to finish puts the roll back to 0.
// Nothing in the game shakes the view: level events do, with
// {"call": "Velk_FPSCamera.Shake", "args": [magnitude, duration]}.
// Companions may write rotZ through `cam` (the wall-run leans the view).

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class Camera;
class Joystick;
class TouchPad;
class UI_Manager;

class Velk_FPSCamera : public Component {
    WARREN_COMPONENT(Velk_FPSCamera)
public:
    // The most recently created (or switched on) look camera.
    static Ref<Velk_FPSCamera> cam;

    // ---- set by the level designer ------------------------------------------------
    Ref<Joystick> camJoystick;          // the look joystick
    Ref<TouchPad> touchPad;             // kept for the level's own use; the look does not read it
    Ref<UI_Manager> uiManager;          // its camSensitivitySlider scales the look
    float sensitivity = 3;              // look gain
    float maxUpAngle = 80;              // degrees: the pitch stays in [maxDownAngle, maxUpAngle]
    float maxDownAngle = -80;
    Ref<GameObject> player;             // the body, turned by the yaw
    Ref<GameObject> CameraPosition;     // the mount point the view follows

    // ---- state ------------------------------------------------------------------------
    float mouseX = 0, mouseY = 0;       // this frame's yaw and pitch change, degrees
    float rotZ = 0;                     // roll, degrees: 0 except while shaking (or a companion leans)

    float rot_x() const { return rotX; }
    float rot_y() const { return rotY; }

    // Starts a shake and returns at once; a duration of 0 or less ends it at once.
    void Shake(float magnitude, float duration);
    // Turns the view by `yaw` degrees (positive right) and `pitch` degrees
    // (positive up, held within the pitch limits), and the body by the same
    // yaw, as the look joystick does: a companion that steers the view (a
    // wall-run facing along its wall) calls it.
    void turn(float yaw, float pitch = 0);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void on_enable() override;
    void update() override;

private:
    Sequence shake(float magnitude, float duration);
    float slider_value();
    void pitch_limits(float& lo, float& hi);

    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_manager{"manager"};
    static constexpr WarnKey fault_slider{"slider"};
    static constexpr WarnKey fault_player{"player"};
    static constexpr WarnKey fault_mount{"mount"};
    static constexpr WarnKey fault_angles{"angles"};
    static constexpr WarnKey fault_sensitivity{"sensitivity"};
    static constexpr WarnKey fault_shake{"shake"};
    Ref<Camera> cam_;                   // the view on the same object
    float rotX = 0, rotY = 0;           // accumulated pitch and yaw, degrees
};

}  // namespace warren
