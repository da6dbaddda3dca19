/*
 * Turns joystick input into accumulated pitch and yaw angles and rebuilds the view's rotation from
 * them. update() does this from the joystick and then follows the mount point; turn() makes the
 * same change on request but leaves the position to the next update(). Both write the whole
 * rotation from rotX, rotY and rotZ, so a roll set by a shake sequence or a companion shows when
 * one of them next runs.
 */
#include "game/player/velk_fps_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/input/joystick.h"
#include "engine/core/clock.h"
#include "engine/core/random.h"
#include "engine/input/touch_pad.h"
#include "engine/render/camera.h"
#include "game/player/look_sensitivity.h"
#include "game/sandbox/ui_manager.h"

namespace warren {

Ref<Velk_FPSCamera> Velk_FPSCamera::cam;

void Velk_FPSCamera::reflect(Reflector& r) {
    r.field("camJoystick", camJoystick);
    r.field("touchPad", touchPad);
    r.field("uiManager", uiManager);
    r.field("sensitivity", sensitivity);
    r.field("maxUpAngle", maxUpAngle);
    r.field("maxDownAngle", maxDownAngle);
    r.field("player", player);
    r.field("CameraPosition", CameraPosition);
    r.state("mouseX", mouseX);
    r.state("mouseY", mouseY);
    r.state("rotX", rotX);
    r.state("rotY", rotY);
    r.state("rotZ", rotZ);
    r.operation("Shake", this, &Velk_FPSCamera::Shake);
}

void Velk_FPSCamera::configuration_warnings(std::vector<std::string>& out) const {
    // Pairs each message with its fault key; the run-time checks below pass the same keys to
    // warn_once.
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        mark_warned(fault);
    };
    if (!camJoystick) say(fault_joystick, "camJoystick is not set: the view does not turn");
    look_sensitivity_warnings(*this, uiManager, {fault_manager, fault_slider}, out);
    if (!player) say(fault_player, "player is not set: no body turns with the view");
    if (!CameraPosition) say(fault_mount, "CameraPosition is not set: the view stays where it is");
    if (maxDownAngle > maxUpAngle)
        say(fault_angles, str("maxDownAngle ", maxDownAngle, " is above maxUpAngle ", maxUpAngle,
                              ": the pitch is held between them the other way round"));
    if (!std::isfinite(sensitivity)) say(fault_sensitivity, "sensitivity is not a finite number: the view does not turn");
}

void Velk_FPSCamera::awake() {
    cam = Ref<Velk_FPSCamera>(this);
    if (Camera* c = get_component<Camera>()) cam_ = Ref<Camera>(c);
}

// A level with two rigs switches one off and the other on: the live one is `cam`.
void Velk_FPSCamera::on_enable() { cam = Ref<Velk_FPSCamera>(this); }

float Velk_FPSCamera::slider_value() { return look_sensitivity(*this, uiManager, {fault_manager, fault_slider}); }

void Velk_FPSCamera::pitch_limits(float& lo, float& hi) {
    lo = maxDownAngle;
    hi = maxUpAngle;
    // std::clamp is undefined when its lower bound exceeds the upper, so crossed limits are
    // swapped: maxDownAngle 30 with maxUpAngle -30 gives the range -30 to 30. The fields
    // themselves stay as set.
    if (lo > hi) {
        warn_once(fault_angles, "maxDownAngle ", lo, " is above maxUpAngle ", hi,
                  ": the pitch is held between them the other way round");
        std::swap(lo, hi);
    }
}

void Velk_FPSCamera::turn(float yaw, float pitch) {
    // A NaN or infinity let through here would stay in rotX or rotY, because later turns add to
    // the old value.
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    float lo, hi;
    pitch_limits(lo, hi);
    // Pitch is subtracted, so a positive one lowers rotX. With the default limits, rotX at -78 and
    // a pitch of 5 gives -83, held at -80.
    rotX = std::clamp(rotX - pitch, lo, hi);
    rotY += yaw;
    transform().set_local_rotation(Quaternion::euler(rotX, rotY, rotZ));
    if (GameObject* body = player.get(); body && yaw != 0) body->transform().rotate(Vector3::up(), yaw, Space::self);
}

void Velk_FPSCamera::update() {
    float jx = 0, jy = 0;
    if (const Joystick* j = camJoystick.get()) {
        jx = j->horizontal();
        jy = j->vertical();
    } else {
        warn_once(fault_joystick, "camJoystick is not set: the view does not turn");
    }
    // With sensitivity 3 and a slider value of 1 the gain is 0.75, so a joystick reading of 1
    // turns the view by 0.75 degrees in this update.
    float gain = sensitivity * 0.25f * slider_value();
    if (!std::isfinite(gain)) {
        warn_once(fault_sensitivity, "sensitivity ", sensitivity, " is not a finite number: the view does not turn");
        // A zero gain stops the turning while the rest of the update still applies the roll and
        // follows the mount.
        gain = 0;
    }
    mouseX = jx * gain;
    mouseY = jy * gain;

    float lo, hi;
    pitch_limits(lo, hi);
    rotX = std::clamp(rotX - mouseY, lo, hi);
    rotY += mouseX;
    transform().set_local_rotation(Quaternion::euler(rotX, rotY, rotZ));

    if (GameObject* body = player.get()) {
        if (mouseX != 0) body->transform().rotate(Vector3::up(), mouseX, Space::self);
    } else {
        warn_once(fault_player, "player is not set: no body turns with the view");
    }
    // Read after the body has turned, so a mount carried by the body already stands where this
    // frame's yaw put it. Taken earlier, the view would trail the body by one frame.
    if (const GameObject* mount = CameraPosition.get())
        transform().set_position(mount->transform().position());
    else
        warn_once(fault_mount, "CameraPosition is not set: the view stays where it is");
}

void Velk_FPSCamera::Shake(float magnitude, float duration) {
    if (!std::isfinite(magnitude) || !std::isfinite(duration)) {
        warn_once(fault_shake, "Shake(", magnitude, ", ", duration, "): both must be finite numbers; no shake");
        return;
    }
    start_sequence(shake(magnitude, duration));
}

Sequence Velk_FPSCamera::shake(float magnitude, float duration) {
    // The sign of the magnitude is dropped, which keeps the bounds of the random range in order.
    const float m = std::fabs(magnitude);
    float t = 0;
    // A duration of 0 or less never enters the loop: the roll goes back to 0 at once.
    while (duration > 0 && t <= duration) {
        // The factor runs from -1 at the start to 0 at the end; its sign does not matter, since
        // the random range is symmetric. With magnitude 4 and duration 2, t = 0.5 gives -0.75, a
        // roll within ±3 degrees. This only stores the roll; update() or turn() applies it.
        rotZ = random().range(-m, m) * (t / duration - 1);
        co_await wait_end_of_frame();
        t += time().delta();
    }
    rotZ = 0;
}

}  // namespace warren
