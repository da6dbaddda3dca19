#pragma once
// On-screen touch pad: a rectangle of the screen (normalised units, origin
// bottom-left, like TouchButton) that turns the drag of a finger into motion,
// the way a mouse turns the view. A finger that begins on it owns it until it
// lifts, wherever it moves; a second finger meanwhile passes through to the
// controls under it.
//
// Every frame, from the owning finger's motion since the previous frame:
//   delta_pixels()      pixels, +x right, +y up;
//   delta_normalized()  the same in screen heights on both axes, so a finger
//                       moving the same distance reads the same either way;
//   horizontal() / vertical()  pixels × 0.1 × sensitivity: the scale of the
//                       "Mouse X" / "Mouse Y" axes, so code that looks with
//                       the mouse looks with the pad unchanged.
// All read 0 in a frame the finger did not move, and while the layout is edited.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/touch_control.h"

namespace warren {

class TouchPad : public TouchControl {
    WARREN_COMPONENT(TouchPad)
public:
    // ---- designer fields ----------------------------------------------------
    float left = 0.5f, bottom = 0, width = 0.5f, height = 1;  // normalised; default the right half
    float sensitivity = 1;  // times the mouse axes' 0.1 per pixel
    bool outline = false;   // drawn as a faint frame in play (always while the layout is edited)
    // Its drag turns "Mouse X" / "Mouse Y" as well, as a rate: the axis reads
    // the drag's pixels × 0.1 × sensitivity × (0.02 s / the frame's scaled
    // time), so code that turns the view by "Mouse X" × Δt × speed turns it
    // by the same angle for a drag of the same length at any frame rate (at
    // 50 frames a second exactly as the mouse's pixels would).
    bool look = false;
    // Drawn under the other controls and given a finger only where none of
    // them wants it, whenever it was enabled: a look area across half the
    // screen with buttons on it.
    bool under = false;

    // ---- values, fixed for the frame ------------------------------------------------
    Vector2 delta_pixels() const { return delta_; }
    Vector2 delta_normalized() const { return screen_height_ > 0 ? delta_ / screen_height_ : Vector2{}; }
    float horizontal() const { return delta_.x * k_mouse_axis_per_pixel * sensitivity; }
    float vertical() const { return delta_.y * k_mouse_axis_per_pixel * sensitivity; }
    bool is_held() const { return finger_.has_value(); }

    bool contains(Vector2 pixel, Vector2 screen) const;
    // Where it is now, normalised: its fields' place, placed by its HUD.
    ScreenRect rect(Vector2 screen) const { return placed({left, bottom, width, height}, screen); }
    bool stays_under() const override { return under; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    bool wants_finger(Vector2 pixel, Vector2 screen) const override { return !finger_ && contains(pixel, screen); }
    void track_finger(const Touch& t, Vector2 screen) override;
    void begin_input_frame() override { moved_ = {}; }
    void end_input_frame(Vector2 screen) override;
    void add_look(Vector2& mouse_axes, float frame_seconds) const override;
    void drop_fingers() override;
    // With `outline`, a faint frame, brighter while held; nothing while the
    // layout is edited (the editor frames it then).
    void draw(ControlDrawList& out) const override;
    bool layout_editable() const override { return true; }
    ScreenRect layout_rect(Vector2) const override { return {left, bottom, width, height}; }
    ScreenRect screen_rect(Vector2 screen) const override { return rect(screen); }
    void set_layout_rect(const ScreenRect& r, Vector2) override;

private:
    std::optional<int64_t> finger_;
    Vector2 moved_;  // this frame's motion of the owning finger, gathered while tracking
    Vector2 delta_;  // published at the end of the input frame
    // What it turns the view by: its drag, but none of the mouse standing in
    // for a finger, which turns the view by its own motion.
    Vector2 look_delta_;
    bool mouse_moved_ = false;
    float screen_height_ = 0;
};

}  // namespace warren
