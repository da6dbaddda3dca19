/*
 * Flies its object's transform from mouse, touch and keyboard input. start takes the angles from
 * the transform; after that yaw_ and pitch_ are the source, and update overwrites the rotation
 * from them each time, discarding turns made by other code.
 */
#include "engine/render/free_look_camera.h"

#include "engine/input/input_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void FreeLookCamera::reflect(Reflector& r) {
    r.field("move_speed", move_speed);
    r.field("fast_multiplier", fast_multiplier);
    r.field("look_sensitivity", look_sensitivity);
    r.field("touch_sensitivity", touch_sensitivity);
    r.field("min_pitch", min_pitch);
    r.field("max_pitch", max_pitch);
    r.state("yaw", yaw_);
    r.state("pitch", pitch_);
}

void FreeLookCamera::start() {
    const Vector3 e = transform().euler_angles();
    yaw_ = e.y;
    // Brings the angle into the signed range that the pitch limits use: 350 becomes -10. Without
    // this, a camera starting slightly tilted up would be clamped to max_pitch.
    pitch_ = e.x > 180 ? e.x - 360 : e.x;
}

void FreeLookCamera::update() {
    InputState& in = Input::of(*this);
    const float dt = time().unscaled_delta();

    if (in.get_mouse_button_down(0) && in.cursor_lock() != CursorLock::locked) {
        in.set_cursor_lock(CursorLock::locked);
        in.set_cursor_visible(false);
    } else if (in.get_key_down(Key::escape)) {
        in.set_cursor_lock(CursorLock::none);
        in.set_cursor_visible(true);
    }

    float turn_x = 0, turn_y = 0;
    if (in.cursor_lock() == CursorLock::locked) {
        turn_x = in.get_axis("Mouse X") * look_sensitivity;
        turn_y = in.get_axis("Mouse Y") * look_sensitivity;
    }
    // Only a single moving finger turns the view; with two or more down, touch is ignored.
    if (in.touches().size() == 1 && in.touches()[0].phase == TouchPhase::moved) {
        turn_x += in.touches()[0].delta.x * touch_sensitivity;
        turn_y += in.touches()[0].delta.y * touch_sensitivity;
    }
    yaw_ = mathf::wrap360(yaw_ + turn_x);
    pitch_ = mathf::clamp(pitch_ - turn_y, min_pitch, max_pitch);  // mouse up looks up
    transform().set_rotation(Quaternion::euler(pitch_, yaw_, 0));

    Vector3 move;
    if (in.get_key(Key::w)) move += Vector3::forward();
    if (in.get_key(Key::s)) move += Vector3::back();
    if (in.get_key(Key::d)) move += Vector3::right();
    if (in.get_key(Key::a)) move += Vector3::left();
    // The rotation was set just above, so movement follows this update's view. E and Q are added
    // after rotating and so stay vertical in the world.
    Vector3 world = transform().rotation() * move.normalized();
    if (in.get_key(Key::e)) world += Vector3::up();
    if (in.get_key(Key::q)) world += Vector3::down();
    if (world.sqr_magnitude() > 0) {
        const float speed = move_speed * (in.get_key(Key::left_shift) ? fast_multiplier : 1.0f);
        // Normalised again so that combined keys, such as W with E, are no faster than one.
        transform().set_position(transform().position() + world.normalized() * (speed * dt));
    }
}

}  // namespace warren
