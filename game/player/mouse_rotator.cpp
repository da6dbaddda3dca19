/*
 * Turns an object by a smoothed pitch and yaw laid over the rotation it had in awake, which must
 * run before the first update. Each update moves targetAngles from the joystick or the pointer,
 * lets followAngles chase them through smooth_damp, and rebuilds the local rotation from
 * originalRotation. The turn therefore never accumulates in the transform; what carries over
 * between frames is the two angle sets and followVelocity.
 */
#include "game/player/mouse_rotator.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "game/player/look_sensitivity.h"
#include "game/sandbox/ui_manager.h"

namespace warren {

float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt) {
    // Written as a negation so that a NaN step also returns here, before dt divides anything;
    // velocity is kept.
    if (!(dt > 0)) return current;
    // The floor keeps omega finite when smooth_time is zero or negative.
    const float t = std::max(1e-4f, smooth_time);
    const float omega = 2.0f / t;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Passed the target: stop on it.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = (out - target) / dt;
    }
    return out;
}

void MouseRotator::reflect(Reflector& r) {
    r.field("camJoystick", camJoystick);
    r.field("uiManager", uiManager);
    r.field("rotationRange", rotationRange);
    r.field("rotationSpeed", rotationSpeed);
    r.field("dampingTime", dampingTime);
    r.field("autoZeroVerticalOnMobile", autoZeroVerticalOnMobile);
    r.field("autoZeroHorizontalOnMobile", autoZeroHorizontalOnMobile);
    r.field("relative", relative);
    r.state("targetAngles", targetAngles);
    r.state("followAngles", followAngles);
    r.state("followVelocity", followVelocity);
    r.state("originalRotation", originalRotation);
}

void MouseRotator::configuration_warnings(std::vector<std::string>& out) const {
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        // Marked under the key that update warns with, so the same fault is not said twice.
        mark_warned(fault);
    };
    if (relative && !camJoystick) say(fault_joystick, "camJoystick is not set: the target angles stay where they are");
    look_sensitivity_warnings(*this, uiManager, {fault_manager, fault_slider}, out);
    if (!std::isfinite(rotationSpeed) || !std::isfinite(dampingTime) || !rotationRange.is_finite())
        say(fault_numbers, "rotationSpeed, dampingTime and rotationRange must be finite numbers: the view rests");
}

void MouseRotator::awake() { originalRotation = transform().local_rotation(); }

float MouseRotator::slider_value() { return look_sensitivity(*this, uiManager, {fault_manager, fault_slider}); }

void MouseRotator::update() {
    // Done before the checks, so the early return below leaves the view at its starting rotation.
    transform().set_local_rotation(originalRotation);
    // Must come before the state is touched: a NaN rotationSpeed would stay in targetAngles and
    // followAngles even after the field was corrected.
    if (!std::isfinite(rotationSpeed) || !std::isfinite(dampingTime) || !rotationRange.is_finite()) {
        warn_once(fault_numbers, "rotationSpeed, dampingTime and rotationRange must be finite numbers: the view rests");
        return;
    }
    const float half_x = rotationRange.x / 2, half_y = rotationRange.y / 2;
    if (relative) {
        float jx = 0, jy = 0;
        if (const Joystick* j = camJoystick.get()) {
            jx = j->horizontal();
            jy = j->vertical();
        } else {
            warn_once(fault_joystick, "camJoystick is not set: the target angles stay where they are");
        }
        // Wrap first, one axis at a time, so the smoothed angle follows the
        // target across the seam without a turn the long way round.
        if (targetAngles.y > 180) { targetAngles.y -= 360; followAngles.y -= 360; }
        if (targetAngles.x > 180) { targetAngles.x -= 360; followAngles.x -= 360; }
        if (targetAngles.y < -180) { targetAngles.y += 360; followAngles.y += 360; }
        if (targetAngles.x < -180) { targetAngles.x += 360; followAngles.x += 360; }
        // Not scaled by the frame time: jx 1, slider 1 and rotationSpeed 10 add 2.5 degrees per
        // update.
        targetAngles.y += jx * 0.25f * slider_value() * rotationSpeed;
        targetAngles.x += jy * 0.25f * slider_value() * rotationSpeed;
        // std::clamp needs its low bound not above its high one, hence fabs for a negative range;
        // 70 gives -35 to 35.
        targetAngles.y = std::clamp(targetAngles.y, -std::fabs(half_y), std::fabs(half_y));
        targetAngles.x = std::clamp(targetAngles.x, -std::fabs(half_x), std::fabs(half_x));
    } else {
        const InputState& in = Input::of(*this);
        const Vector2 screen = in.screen_size();
        const Vector2 p = in.mouse_position();
        // A screen without width counts as its centre, which gives angle 0; u 0.75 with a range of
        // 70 gives 17.5.
        const float u = screen.x > 0 ? p.x / screen.x : 0.5f;
        const float v = screen.y > 0 ? p.y / screen.y : 0.5f;
        targetAngles.y = mathf::lerp(-half_y, half_y, u);
        targetAngles.x = mathf::lerp(-half_x, half_x, v);
    }
    const float dt = time().delta();
    followAngles.x = smooth_damp(followAngles.x, targetAngles.x, followVelocity.x, dampingTime, dt);
    followAngles.y = smooth_damp(followAngles.y, targetAngles.y, followVelocity.y, dampingTime, dt);
    // Positive Euler x looks down, so the pitch is negated to make a positive target raise the
    // view.
    transform().set_local_rotation(originalRotation * Quaternion::euler(-followAngles.x, followAngles.y, 0));
}

}  // namespace warren
