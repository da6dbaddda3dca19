#pragma once
// The scene's input: one InputSystem per scene (scene.service<InputSystem>()),
// first of the systems in each frame. The window pushes device events as they
// arrive; begin_frame turns them, and the script's steps for this frame, into
// the InputState snapshot that components read all frame long:
//
//   auto& in = Input::of(scene);
//   if (in.get_key_down(Key::e)) use();
//   yaw += in.get_axis("Mouse X") * speed;
//
// Keys: each key changes at most once per frame. A key that goes down and up
// again between two frames reads down (and held) for one frame and up the
// next; any further events of that key wait for the following frame.
// Fingers follow the same rule: began and ended never fall in one frame.
// Two fingers on the view that no control owns turn the wheel as they pinch
// (k_pinch_notches_per_screen_height), so whatever reads the wheel serves
// touch players too.
//
// Every position pushed here is in pixels with the origin at the bottom-left
// corner and y up; a window whose device counts y downwards pushes
// (x, screen height - y), and pushes mouse motion as (dx, -dy).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/input/gamepad_map.h"
#include "engine/input/input_options.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"
#include "engine/input/scripted_input.h"
#include "engine/scene/scene.h"

namespace warren {

class TouchControl;

// The density a run assumes when the host has not told the screen's: 160
// dots per inch, a desktop monitor's, 6.3 pixels per millimetre.
inline constexpr float k_assumed_dpi = 160.0f;
inline constexpr float k_assumed_pixels_per_mm = k_assumed_dpi / 25.4f;

class InputSystem : public SceneSystem {
public:
    explicit InputSystem(Scene& scene);
    ~InputSystem() override;

    int order() const override { return -1000; }  // sample before anything else runs
    void begin_frame(Scene&) override;

    InputState& state() { return state_; }
    const InputState& state() const { return state_; }

    // ---- device events (the window, between frames) --------------------------
    void push_key(Key k, bool down);
    // Button 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    void push_mouse_button(int button, bool down);
    void push_mouse_motion(float dx, float dy);  // pixels, y up
    void push_wheel(float dx, float dy);         // notches, +y away from the player
    void push_pointer(float x, float y);         // pixels, origin bottom-left
    // Phase began, moved or ended (stationary is implied and ignored).
    void push_finger(int64_t id, TouchPhase phase, float x, float y);
    // Screen size in pixels; on-screen controls size themselves to it.
    void set_screen_size(float width, float height);
    // The screen's physical density (pixels per millimetre) and whether the
    // host has seen it: a headless run states the density it assumes.
    void set_pixels_per_mm(float pixels_per_mm);
    float pixels_per_mm() const { return pixels_per_mm_; }
    // The density controls size themselves by: the one told, else
    // k_assumed_pixels_per_mm, said once ("input: assuming 6.3 px/mm (160 dpi)").
    float density();
    // The edges a notch or the rounded corners hide, pixels.
    void set_safe_area(const ScreenInsets& insets) { safe_area_ = insets; }
    const ScreenInsets& safe_area() const { return safe_area_; }
    // The device is worked by touch (a browser on a phone): controls that show
    // only to touch players show from the start, not after the first finger.
    void set_touch_device(bool on) { touch_device_ = on; }
    bool touch_device() const { return touch_device_; }
    // A finger has touched the screen since the scene started (the mouse
    // standing in for a finger, k_mouse_finger_id, does not count). It is set
    // in the frame the finger lands, before the fingers reach the controls.
    bool touch_seen() const { return touch_seen_; }
    // Takes what the host told `other` about the screen (size, density, safe
    // area, touch device): a level loaded in place of another keeps them.
    // The pad the window plays with comes along too: its sticks as they
    // lean, its buttons held holding nothing until they are let go.
    void take_screen_facts(const InputSystem& other);
    // What the player set (sensitivities, invert, the controls' look).
    void set_options(const InputOptions& o) { options_ = o; }
    const InputOptions& options() const { return options_; }

    // ---- gamepad (the mapping: gamepad_map.h) --------------------------------
    // The window says when a pad comes and goes and what its buttons and axes
    // do; one pad plays at a time (the window picks which). A pad that goes
    // lets go of everything it held, from the next frame.
    void set_gamepad_connected(bool on);
    bool gamepad_connected() const { return gamepad_connected_; }
    void push_gamepad_button(GamepadButton b, bool down);
    // Sticks -1..1 with +y up, triggers 0..1; a value beyond is cut to the
    // range, one that is not a number is said once and ignored.
    void push_gamepad_axis(GamepadAxis a, float value);
    // The pad as this frame reads it: a button pressed and let go between
    // two frames reads held for one frame, as a key does.
    const GamepadState& gamepad() const { return gamepad_frame_; }
    // The menus show (the UI says so each frame): see gamepad_map.h.
    void set_gamepad_in_menus(bool on) { gamepad_in_menus_ = on; }
    // The button went down this frame (the menus step back on B).
    bool gamepad_pressed(GamepadButton b) const {
        const size_t i = static_cast<size_t>(b);
        return i < gamepad_before_.size() && gamepad_frame_.buttons[i] && !gamepad_before_[i];
    }

    // ---- vibration ------------------------------------------------------------
    // A buzz of the phone for `seconds` (clamped to 0..1 s), asked by what the
    // player should feel: a tap on an on-screen button, a shot's recoil, a blast
    // nearby. Nothing when the player's options turn vibration off, or for a
    // value that is not a number. The host takes once a frame the longest buzz
    // asked since it last took one (0: none) and hands it to the device.
    void vibrate(float seconds);
    float take_vibration();
    // Buzzes asked and kept since the scene started, for tests.
    int32_t vibrations() const { return vibrations_; }

    // ---- scripted input -------------------------------------------------------
    // Replaces the script; its frame 0 is the next frame. A bad file leaves the
    // current script as it is and gives one message (into *error when given,
    // else to the log).
    bool load_script(const std::string& path, std::string* error = nullptr);
    void set_script(ScriptedInput script);
    void clear_script();
    bool has_script() const { return script_.has_value(); }
    // The script's frame_time hint (seconds), if it has one.
    std::optional<float> script_frame_time() const;
    // Frames played since the script was set (the next frame's number).
    int script_frame() const { return script_frame_; }
    // Whether every step has been applied.
    bool script_finished() const { return !script_ || next_step_ >= script_->steps.size(); }

    // ---- on-screen controls (TouchControl registers itself) ------------------
    void add_control(TouchControl& c);
    void remove_control(TouchControl& c);
    // The enabled controls, in the order they were enabled (the last is on
    // top), those that stay under (TouchControl::stays_under) first.
    const std::vector<Ref<TouchControl>>& controls() const { return controls_; }
    // While set (and active), every finger that begins goes to this control,
    // wherever it lands, and the other controls let go of theirs and rest
    // (TouchControl::suspended): the layout editor works this way. None
    // gives the fingers back to the controls under them.
    void set_exclusive_control(TouchControl* c);
    TouchControl* exclusive_control() const;

private:
    struct KeyEvent { Key key; bool down; };
    struct FingerEvent { int64_t id; TouchPhase phase; Vector2 position; bool has_position; };
    struct Owner { int64_t finger; Ref<TouchControl> control; };

    void apply_script_step(Scene& scene, const ScriptStep& step);
    void process_keys();
    void process_fingers();
    void route_fingers();
    // After the fingers are handed to controls: the pinch of two free fingers
    // into wheel notches.
    void pinch_to_wheel();
    // The pad's frame through the mapping: its keys, its look, and the sticks
    // handed to the on-screen joysticks that name them.
    void apply_gamepad();
    template <class T>
    T* find_control(Scene& scene, const ScriptStep& step, const std::string& path, const char* what);
    bool finite_or_warn(float a, float b, const char* what);
    float held_axis(const ScriptStep& step, const ScriptStep::Axis& a, int axis);

    InputState state_;
    // Events waiting for the next begin_frame; `carry` ones were held back a
    // frame so that each key or finger changes once per frame.
    std::vector<KeyEvent> key_events_, key_carry_, key_next_;
    std::vector<FingerEvent> finger_events_, finger_carry_, finger_next_;
    std::vector<int64_t> held_back_fingers_;
    std::bitset<k_key_count> device_held_;   // keys the devices (and scripts' keys) hold
    std::bitset<k_key_count> control_held_;  // keys the on-screen controls hold this frame
    std::bitset<k_key_count> gamepad_held_;  // keys the pad holds this frame
    bool gamepad_connected_ = false;
    GamepadState gamepad_now_, gamepad_frame_;  // as the events left it; as this frame reads it
    std::bitset<k_gamepad_button_count> gamepad_pressed_;  // went down since the last frame
    std::bitset<k_gamepad_button_count> gamepad_before_;   // the buttons the last frame read
    std::bitset<k_gamepad_button_count> gamepad_muted_;    // held in the menus and not let go since
    bool gamepad_in_menus_ = false;
    std::array<uint8_t, std::size(k_gamepad_buttons)> gamepad_step_{};  // the key each stepping button is at
    std::array<bool, std::size(k_gamepad_triggers)> trigger_held_{};
    float frame_seconds_ = 0;                // the frame's scaled time, for the look areas' rate
    Vector2 pending_motion_, pending_wheel_;
    std::optional<Vector2> pending_pointer_;
    std::vector<Ref<TouchControl>> controls_;  // in the order they were enabled
    std::vector<Owner> owners_;
    // The two free fingers of the last frame and their distance in pixels;
    // ids -2 and -3 (no finger has them both) when there was no such pair.
    struct Pinch { int64_t a = -2, b = -3; float distance = 0; };
    Pinch pinch_;
    Ref<TouchControl> exclusive_;
    float pixels_per_mm_ = 0;  // 0: not told
    ScreenInsets safe_area_;
    bool touch_device_ = false;
    bool touch_seen_ = false;
    bool density_said_ = false;
    InputOptions options_;
    float pending_vibration_ = 0;  // seconds, the longest asked since the host took one
    int32_t vibrations_ = 0;
    std::optional<ScriptedInput> script_;
    size_t next_step_ = 0;
    int script_frame_ = 0;
    SaidOnce said_;  // a non-finite device value; each axis a script holds out of range
};

// The scene's input state: `Input::of(scene).get_key(Key::w)`.
struct Input {
    static InputState& of(Scene& scene) { return scene.service<InputSystem>().state(); }
    static InputState& of(const Component& c) { return of(c.scene()); }
};

}  // namespace warren
