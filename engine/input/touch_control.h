#pragma once
// The base of on-screen controls worked by fingers (Joystick, TouchButton).
// While enabled a control is listed with the scene's InputSystem, which at
// the start of each frame hands every finger that begins on a control to
// that control; the finger stays with it until it lifts, wherever it moves.
// When controls overlap, the one enabled last (drawn on top) gets the finger.
//
// Call order within InputSystem::begin_frame, once per frame:
//   begin_input_frame(), then wants_finger() / track_finger() for fingers,
//   then end_input_frame(), then held_keys(). Positions are pixels, origin
//   bottom-left.
// A control may hold keys while it is worked (a fire button holds "Fire1",
// a move pad W and D): the frame's keys are the devices' and the controls'
// together, so what reads keys plays by touch unchanged.
// Where something is drawn (the menus' build_imgui), draw() then adds how
// the control looks this frame to a plain list of shapes.

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input_state.h"
#include "engine/scene/component.h"

namespace warren {

class ControlDrawList;
class TouchHud;

// A place on the screen in normalised units: 0..1 of the width and of the
// height, origin bottom-left.
struct ScreenRect {
    float left = 0, bottom = 0, width = 0, height = 0;
};

class TouchControl : public Component {
public:
    // What the controls overlay says it does ("MOVE: push to the rim to
    // run"); empty: its label, else its object's name. Each control's
    // reflect lists it.
    std::string help;

    // Would a finger that begins at `pixel` belong to this control?
    virtual bool wants_finger(Vector2 pixel, Vector2 screen) const = 0;
    // A finger this control owns: began, moved, stationary or ended.
    virtual void track_finger(const Touch& t, Vector2 screen) = 0;
    virtual void begin_input_frame() {}
    virtual void end_input_frame(Vector2 screen) {}
    // Sets the keys it holds this frame (after end_input_frame).
    virtual void held_keys(std::bitset<k_key_count>& out) const {}
    // Adds what it turns "Mouse X" / "Mouse Y" by this frame (after
    // end_input_frame); `frame_seconds` is the frame's scaled time.
    virtual void add_look(Vector2& mouse_axes, float frame_seconds) const {}
    // A gamepad's sticks this frame, past their dead zone (+y up), before
    // end_input_frame: a control that a stick drives takes its lean and sets
    // that stick's bit in `claimed` (1 the left, 2 the right), so the stick
    // holds no keys and turns no view of its own.
    virtual void take_gamepad_sticks(Vector2 left, Vector2 right, unsigned& claimed) {}
    // Every finger is taken away (the control was disabled).
    virtual void drop_fingers() = 0;
    // Its shapes for this frame (control_draw_list.h); called only while it
    // is enabled. Nothing by default: a control may be invisible.
    virtual void draw(ControlDrawList& out) const {}

    // ---- the layout editor (TouchLayout) ---------------------------------------
    // Whether the player may move and resize it while the layout is edited.
    virtual bool layout_editable() const { return false; }
    // Where its fields put it on a screen `screen` pixels large, normalised.
    virtual ScreenRect layout_rect(Vector2 screen) const { return {}; }
    // Where it shows and takes fingers, normalised: its layout_rect grown to
    // its least size, then scaled, mirrored and kept in the safe area as its
    // HUD says (a joystick: the square round its pad at rest).
    virtual ScreenRect screen_rect(Vector2 screen) const { return placed(layout_rect(screen), screen); }
    // Moves and sizes it to `r`, normalised; a control with a shape of its
    // own (a round joystick) fits itself inside, centred.
    virtual void set_layout_rect(const ScreenRect& r, Vector2 screen) {}
    // Another control has taken every finger (the layout editor is open):
    // this one rests and acts on nothing, scripted values included.
    bool suspended() const;

    // ---- how it shows --------------------------------------------------------------
    // Shown controls are drawn, take fingers and hold keys; a hidden one does
    // none of these. Hidden under a touch-only HUD that has seen no finger
    // yet (touch_hud.h); a control may add conditions of its own.
    virtual bool shown() const;
    // Drawn under the other controls and given a finger only where none of
    // them wants it (a look area that covers half the screen).
    virtual bool stays_under() const { return false; }
    // How opaque it is drawn, 0..1: the player's hud_opacity under a HUD.
    float opacity() const;
    // The HUD it belongs to (touch_hud.h), or none.
    const TouchHud* hud() const;
    // Its place on the screen from the place its fields give: grown to at
    // least `min_px` pixels on each side, then scaled, mirrored and kept in
    // the safe area as its HUD says (place_control).
    ScreenRect placed(const ScreenRect& authored, Vector2 screen, float min_px_x = 0, float min_px_y = 0) const;
    // The screen's pixels per millimetre: what the host said, else the
    // density the input assumes (InputSystem::density).
    float pixels_per_mm() const;

    void on_enable() override;
    void on_disable() override;
};

// The key a control's field names: a key ("R", "LeftShift", "Mouse1") or a
// named button ("Fire1", "Fire2", "Jump"); Key::none for an empty name or
// one that is neither.
Key control_key(std::string_view name);
// Adds a look drag of `pixels` to "Mouse X" / "Mouse Y" as a rate:
// pixels × 0.1 × sensitivity × (0.02 s / frame_seconds), so that the axis
// times the frame's time, the turn, is the same for a drag of the same
// length at any frame rate (at 50 frames a second what the mouse's pixels
// give). Nothing while the clock stands still.
void add_look_rate(Vector2 pixels, float sensitivity, float frame_seconds, Vector2& mouse_axes);
// The configuration warning for a field naming neither a key nor a button.
void control_key_warning(const char* field, const std::string& name, std::vector<std::string>& out);

}  // namespace warren
