/*
 * Collects input between frames and resolves it into one frame's state. The push functions queue
 * events or sum them into pending values, and begin_frame drains these after adding the due script
 * steps, so devices and scripts share one path. Keys settle first, then fingers, then the gamepad,
 * and only then are fingers handed to on-screen controls, whose held keys are merged with the
 * others. That order matters: a stick may drive a joystick control before it closes its frame, and
 * the pinch needs the frame's wheel value already in place.
 */
#include "engine/input/input_system.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_control.h"

namespace warren {

InputSystem::InputSystem(Scene&) {}
InputSystem::~InputSystem() = default;

// ---- device events ------------------------------------------------------------

bool InputSystem::finite_or_warn(float a, float b, const char* what) {
    if (std::isfinite(a) && std::isfinite(b)) return true;
    said_.warn("non-finite", "input: ", what, " (", a, ", ", b, ") is not a finite number; ignored");
    return false;
}

// Key::none and values past the table are dropped here because process_keys uses the key as a
// bitset index without checking it again.
void InputSystem::push_key(Key k, bool down) {
    if (k == Key::none || static_cast<int>(k) >= k_key_count) return;
    key_events_.push_back({k, down});
}

void InputSystem::push_mouse_button(int button, bool down) { push_key(mouse_button_key(button), down); }

// Motion is summed, so several events between two frames count in full: (3, 0) and (2, -1) give
// (5, -1). push_wheel does the same, while push_pointer keeps just the latest position.
void InputSystem::push_mouse_motion(float dx, float dy) {
    if (finite_or_warn(dx, dy, "mouse motion")) pending_motion_ += Vector2(dx, dy);
}

void InputSystem::push_wheel(float dx, float dy) {
    if (finite_or_warn(dx, dy, "wheel")) pending_wheel_ += Vector2(dx, dy);
}

void InputSystem::push_pointer(float x, float y) {
    if (finite_or_warn(x, y, "pointer position")) pending_pointer_ = Vector2(x, y);
}

// Device fingers carry a position in every phase, hence the final true; a script's finger may come
// without one.
void InputSystem::push_finger(int64_t id, TouchPhase phase, float x, float y) {
    if (phase == TouchPhase::stationary || !finite_or_warn(x, y, "finger position")) return;
    finger_events_.push_back({id, phase, {x, y}, true});
}

void InputSystem::set_screen_size(float width, float height) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes. A refused
    // size leaves the old one whole: width and height change together or not at all.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        Log::warning(str("input: screen size ", width, " x ", height, " refused; keeping ", state_.screen_.x, " x ",
                         state_.screen_.y));
        return;
    }
    state_.screen_ = {width, height};
}

// Copies through the setters where they check their input. A size or density the other system was
// never told is passed over, so no refusal is logged and density() here still falls back to the
// assumed value.
void InputSystem::take_screen_facts(const InputSystem& other) {
    const Vector2 screen = other.state().screen_size();
    if (screen.x > 0 && screen.y > 0) set_screen_size(screen.x, screen.y);
    if (other.pixels_per_mm() > 0) set_pixels_per_mm(other.pixels_per_mm());
    set_safe_area(other.safe_area());
    set_touch_device(other.touch_device());
    gamepad_connected_ = other.gamepad_connected_;
    gamepad_now_ = other.gamepad_now_;
    // A button held as the level changes (the A that picked it) holds
    // nothing here until it is let go; the sticks play on at once.
    gamepad_muted_ = other.gamepad_now_.buttons;
}

// ---- gamepad --------------------------------------------------------------------

void InputSystem::set_gamepad_connected(bool on) {
    gamepad_connected_ = on;
    if (on) return;
    gamepad_now_ = {};
    gamepad_pressed_.reset();
    trigger_held_ = {};
}

void InputSystem::push_gamepad_button(GamepadButton b, bool down) {
    const int i = static_cast<int>(b);
    // The check comes before the index is used on the bitset; the number is part of the warning
    // key, so each unknown button is reported apart from the others.
    if (i < 0 || i >= k_gamepad_button_count) {
        said_.warn({"gamepad button", i}, "input: gamepad button ", i, " is not one the game knows (0..",
                   k_gamepad_button_count - 1, "); ignored");
        return;
    }
    gamepad_now_.buttons[static_cast<size_t>(i)] = down;
    // The press is latched apart from the live state. If the button goes up again before the
    // frame, gamepad_now_ reads up but this bit still shows the tap to apply_gamepad, which then
    // clears it.
    if (down) gamepad_pressed_.set(static_cast<size_t>(i));
}

void InputSystem::push_gamepad_axis(GamepadAxis a, float value) {
    const int i = static_cast<int>(a);
    if (i < 0 || i >= k_gamepad_axis_count) {
        said_.warn({"gamepad axis", i}, "input: gamepad axis ", i, " is not one the game knows (0..",
                   k_gamepad_axis_count - 1, "); ignored");
        return;
    }
    // This test has to precede the clamp, since std::clamp passes NaN through and it would then
    // stay in the axis until the next event.
    if (!std::isfinite(value)) {
        said_.warn({"gamepad axis value", i}, "input: gamepad axis ", gamepad_axis_name(a), " reads ", value,
                   ", not a finite number; ignored, it keeps ", gamepad_now_.axes[static_cast<size_t>(i)]);
        return;
    }
    // Triggers have no negative side: -0.2 becomes 0 on a trigger but stays -0.2 on a stick, and
    // 1.3 becomes 1 on either.
    const bool trigger = a == GamepadAxis::left_trigger || a == GamepadAxis::right_trigger;
    gamepad_now_.axes[static_cast<size_t>(i)] = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

void InputSystem::apply_gamepad() {
    // Saved before gamepad_frame_ is overwritten. It includes latched taps, so a tap shown last
    // frame counts as down before, and gamepad_pressed() reports it once.
    gamepad_before_ = gamepad_frame_.buttons;
    const std::bitset<k_gamepad_button_count>& before = gamepad_before_;
    gamepad_frame_ = gamepad_now_;
    gamepad_frame_.buttons |= gamepad_pressed_;  // a tap between two frames holds for one
    gamepad_pressed_.reset();
    gamepad_held_.reset();
    state_.gamepad_axis_ = {};

    // The sticks go to the joysticks that name them first, also at rest, so
    // a pad that went leaves none of them leaning.
    const Vector2 left = gamepad_stick_filter(gamepad_frame_.left_stick());
    const Vector2 right = gamepad_stick_filter(gamepad_frame_.right_stick());
    // Bits the on-screen joysticks set when they take a stick: 1 keeps the left stick from making
    // move keys below, 2 keeps the right stick from turning the look.
    unsigned claimed = 0;
    for (size_t i = 0; i < controls_.size(); ++i)
        if (TouchControl* c = controls_[i].get(); c && c->is_active_and_enabled() && !c->suspended())
            c->take_gamepad_sticks(left, right, claimed);
    // Buttons seen down while the menus show are added to the mute set, and the next line removes
    // those no longer down. A button held as the menus close therefore stays mute until its
    // release, and its next press plays.
    if (gamepad_in_menus_) gamepad_muted_ |= gamepad_frame_.buttons;
    gamepad_muted_ &= gamepad_frame_.buttons;  // let go: it plays again
    // The return comes after the sticks are handed out and the held keys are cleared, so with no
    // pad the joysticks still get their rest values and no pad key stays held.
    if (!gamepad_connected_) return;

    const bool game = !gamepad_in_menus_;
    if (game && !(claimed & 1u)) gamepad_move_keys(left, gamepad_held_);
    if (game && !(claimed & 2u)) {
        // A sensitivity that is not finite counts as 1, since clamping NaN would leave NaN; the
        // touch and mouse factors get the same treatment.
        const float look = std::isfinite(options_.gamepad_look) ? std::clamp(options_.gamepad_look, 0.0f, 100.0f) : 1.0f;
        state_.gamepad_axis_ = gamepad_look_axis(right, look);
    }
    for (size_t n = 0; n < std::size(k_gamepad_buttons); ++n) {
        const GamepadButtonBinding& b = k_gamepad_buttons[n];
        const size_t i = static_cast<size_t>(b.button);
        // A muted button is skipped unless its binding also works in menus. The skip comes before
        // the stepping below, so a muted press does not move the button on to its next key.
        if (!gamepad_frame_.buttons[i] || (gamepad_muted_[i] && !b.in_menus)) continue;
        // A button with several keys holds the next one at each press.
        if (!before[i] && b.keys[1] != Key::none) {
            // The step moves before the key is read. With three keys and the step at 0, successive
            // presses hold keys[1], keys[2], then keys[0]. A binding with one key never enters
            // here and stays at keys[0].
            const size_t count = b.keys[2] != Key::none ? 3 : 2;
            gamepad_step_[n] = static_cast<uint8_t>((gamepad_step_[n] + 1) % count);
        }
        gamepad_held_.set(static_cast<size_t>(b.keys[gamepad_step_[n]]));
    }
    for (size_t n = 0; n < std::size(k_gamepad_triggers); ++n) {
        const float v = gamepad_frame_.axis(k_gamepad_triggers[n].trigger);
        // An idle trigger is measured against the press threshold and a held one against the
        // release threshold, so the two can differ and a value hovering near one does not flicker.
        // Opening the menus sets it to false, and it must reach the press threshold again
        // afterwards.
        trigger_held_[n] = game && v >= (trigger_held_[n] ? k_gamepad_trigger_release : k_gamepad_trigger_press);
        if (trigger_held_[n]) gamepad_held_.set(static_cast<size_t>(k_gamepad_triggers[n].key));
    }
}

void InputSystem::vibrate(float seconds) {
    // The test !(seconds > 0) refuses NaN as well as zero and negative lengths, and the finite
    // test refuses infinity.
    if (!options_.vibration || !(seconds > 0) || !std::isfinite(seconds)) return;
    // Requests do not add up: 0.2 and then 3 before the host takes one leave 1.0 pending, while
    // both are counted in vibrations_.
    pending_vibration_ = std::max(pending_vibration_, std::min(seconds, 1.0f));
    ++vibrations_;
}

float InputSystem::take_vibration() {
    const float v = pending_vibration_;
    pending_vibration_ = 0;
    return v;
}

void InputSystem::set_pixels_per_mm(float pixels_per_mm) {
    if (!(pixels_per_mm > 0) || !std::isfinite(pixels_per_mm)) {
        Log::warning(str("input: screen density ", pixels_per_mm, " px/mm refused; keeping ", pixels_per_mm_));
        return;
    }
    pixels_per_mm_ = pixels_per_mm;
}

// Not const because the first fallback logs and sets density_said_. A density told later takes
// over at the next call.
float InputSystem::density() {
    if (pixels_per_mm_ > 0) return pixels_per_mm_;
    if (!density_said_) {
        density_said_ = true;
        Log::info(str("input: assuming ", std::round(k_assumed_pixels_per_mm * 10) / 10, " px/mm (", k_assumed_dpi,
                      " dpi); the host did not tell the screen's density"));
    }
    return k_assumed_pixels_per_mm;
}

// ---- script -------------------------------------------------------------------

bool InputSystem::load_script(const std::string& path, std::string* error) {
    // Loaded into a local, so a failed load never touches the script being played.
    ScriptedInput s;
    std::string message;
    if (!ScriptedInput::load(path, s, &message)) {
        if (error) *error = message;
        else Log::error(message);
        return false;
    }
    set_script(std::move(s));
    return true;
}

// Script axes hold their value from frame to frame, so they are zeroed here; otherwise the last
// script's look would go on turning under the new one. clear_script does the same for the same
// reason.
void InputSystem::set_script(ScriptedInput script) {
    script_ = std::move(script);
    next_step_ = 0;
    script_frame_ = 0;
    state_.script_axis_ = {};
    state_.script_wheel_axis_ = 0;
}

void InputSystem::clear_script() {
    script_.reset();
    next_step_ = 0;
    script_frame_ = 0;
    state_.script_axis_ = {};
    state_.script_wheel_axis_ = 0;
}

std::optional<float> InputSystem::script_frame_time() const {
    return script_ ? script_->frame_time : std::nullopt;
}

// Finds the object by path and then its component of type T. Either miss is logged with the step
// and frame and gives null, which callers must check. It reads script_->source, so a script must
// be set; begin_frame applies steps only when one is.
template <class T>
T* InputSystem::find_control(Scene& scene, const ScriptStep& step, const std::string& path, const char* what) {
    const std::string where = str("input script ", script_->source, ": step ", step.index, " (frame ", step.frame, "): ", what,
                                  " \"", path, "\": ");
    GameObject* o = scene.find_by_path(path);
    if (!o) {
        Log::error(where + "no object has that path at this frame; the step is skipped for it");
        return nullptr;
    }
    T* c = o->get_component<T>();
    if (!c) Log::error(where + str("the object has no ", T::static_type_name, "; the step is skipped for it"));
    return c;
}

// A held value past k_max_script_axis is held at the bound, so the look and
// anything else that multiplies it stays finite; said once for each axis,
// since the value is read every frame it is held.
float InputSystem::held_axis(const ScriptStep& step, const ScriptStep::Axis& a, int axis) {
    const float v = std::isnan(a.value) ? 0.0f : std::clamp(a.value, -k_max_script_axis, k_max_script_axis);
    // NaN differs from everything, the 0 it was replaced by included, so this one test warns for
    // both NaN and out-of-range values.
    if (v != a.value)
        said_.warn({"axis out of range", axis}, "input script ", script_->source, ": step ", step.index, " (frame ", step.frame,
                   "): axis \"", a.name, "\" ", a.value, " is outside -", k_max_script_axis, "..", k_max_script_axis,
                   "; held at ", v);
    return v;
}

void InputSystem::apply_script_step(Scene& scene, const ScriptStep& step) {
    // Releases first, so that a step that releases and holds the same key holds it.
    for (Key k : step.release) key_events_.push_back({k, false});
    // Script keys join the device queue, so they obey the one-change-per-frame rule and end up in
    // device_held_ beside real keys.
    for (Key k : step.hold) key_events_.push_back({k, true});
    // Down now, up at once: the up waits for the next frame (one change a frame).
    for (Key k : step.press) {
        key_events_.push_back({k, true});
        key_events_.push_back({k, false});
    }
    // An axis stays at its value until a later step sets it again or the script is replaced or
    // cleared. Any name other than the two mouse axes lands on the wheel.
    for (const ScriptStep::Axis& a : step.axes) {
        if (a.name == "Mouse X") state_.script_axis_.x = held_axis(step, a, 0);
        else if (a.name == "Mouse Y") state_.script_axis_.y = held_axis(step, a, 1);
        else state_.script_wheel_axis_ = held_axis(step, a, 2);
    }
    const Vector2 screen = state_.screen_;
    // Script positions are fractions of the screen: (0.5, 0.25) on an 800 x 600 screen becomes
    // (400, 150). The size is the one in force when the step is applied.
    auto to_pixels = [&](Vector2 n) { return Vector2(n.x * screen.x, n.y * screen.y); };
    if (step.mouse_motion) pending_motion_ += *step.mouse_motion;
    if (step.wheel) pending_wheel_ += *step.wheel;
    if (step.pointer) pending_pointer_ = to_pixels(*step.pointer);
    // A finger without a position still queues, marked has_position false: an end then lifts it
    // where it last was, and a begin without a place is ignored.
    for (const ScriptStep::Finger& f : step.fingers)
        finger_events_.push_back({f.id, f.phase, f.at ? to_pixels(*f.at) : Vector2{}, f.at.has_value()});
    for (const ScriptStep::JoystickValue& j : step.joysticks)
        if (Joystick* js = find_control<Joystick>(scene, step, j.path, "joystick")) js->set_scripted_value(j.value);
    for (const ScriptStep::Button& b : step.buttons) {
        TouchButton* tb = find_control<TouchButton>(scene, step, b.path, "button");
        if (!tb) continue;
        switch (b.action) {
            case ScriptButtonAction::press: tb->script_press(); break;
            case ScriptButtonAction::hold: tb->script_hold(true); break;
            case ScriptButtonAction::release: tb->script_hold(false); break;
        }
    }
}

// ---- the frame ------------------------------------------------------------------

void InputSystem::begin_frame(Scene& scene) {
    // Has to run before anything changes held_, which is rebuilt at the end of route_fingers; the
    // difference between the two is what makes a key read as just pressed or released.
    state_.previous_ = state_.held_;
    const auto factor = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 100.0f) : 1.0f; };
    state_.mouse_look_ = factor(options_.mouse_look);
    state_.invert_look_ = options_.invert_look;
    // Kept for route_fingers, which passes it to the controls' add_look at the end of the frame.
    frame_seconds_ = scene.time().delta();
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Ref<TouchControl>& c) { return !c; }),
                    controls_.end());
    // Those that stay under first, each group in the order it was enabled:
    // the fingers and the drawing go by this order. (Rotated into place one
    // by one: a stable partition in place, which asks the heap for nothing.)
    for (size_t i = 0, under = 0; i < controls_.size(); ++i)
        if (controls_[i]->stays_under()) {
            // Each rotate moves one staying-under control to the end of the front group and shifts
            // those between by one. With b and d staying under, a b c d becomes b a c d, then b d
            // a c.
            std::rotate(controls_.begin() + static_cast<std::ptrdiff_t>(under), controls_.begin() + static_cast<std::ptrdiff_t>(i),
                        controls_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            ++under;
        }
    for (size_t i = 0; i < controls_.size(); ++i)
        if (TouchControl* c = controls_[i].get()) c->begin_input_frame();

    if (script_) {
        // Steps are taken while their frame is at or before the current one, so several steps on
        // one frame all run, in list order. The counter moves afterwards, which makes the first
        // frame number 0.
        const auto& steps = script_->steps;
        while (next_step_ < steps.size() && steps[next_step_].frame <= script_frame_) apply_script_step(scene, steps[next_step_++]);
        ++script_frame_;
    }

    // Runs after the script steps so that keys they queued count in this same frame.
    process_keys();
    state_.motion_ = pending_motion_;
    state_.scroll_ = pending_wheel_;
    if (pending_pointer_) state_.pointer_ = *pending_pointer_;
    // Motion and wheel last one frame and start again from zero. The pointer is different: with no
    // new position, state_.pointer_ keeps the old one.
    pending_motion_ = pending_wheel_ = {};
    pending_pointer_.reset();
    process_fingers();
    apply_gamepad();  // before the controls close their frame: a stick may drive one
    route_fingers();
}

// Applies at most one change per key and defers the rest. Down, up, down between two frames gives
// down now, up next frame and down in the third. An event that matches the current state, such as
// a repeated down, is dropped without using up the key's change.
void InputSystem::process_keys() {
    std::bitset<k_key_count> changed;
    auto take = [&](const KeyEvent& e) {
        const size_t i = static_cast<size_t>(e.key);
        if (changed[i]) key_next_.push_back(e);  // this key already changed this frame
        else if (device_held_[i] != e.down) {
            device_held_[i] = e.down;
            changed[i] = true;
        }
    };
    // Carried events are older, so they go before the new ones. Deferred events collect in
    // key_next_ rather than key_carry_, because the latter is being walked here.
    for (const KeyEvent& e : key_carry_) take(e);
    for (const KeyEvent& e : key_events_) take(e);
    key_events_.clear();
    key_carry_.swap(key_next_);
    key_next_.clear();
}

void InputSystem::process_fingers() {
    auto& touches = state_.touches_;
    // Fingers that lifted last frame are gone; the others stand still until
    // an event moves them.
    touches.erase(std::remove_if(touches.begin(), touches.end(), [](const Touch& t) { return t.phase == TouchPhase::ended; }),
                  touches.end());
    for (Touch& t : touches) {
        t.phase = TouchPhase::stationary;
        t.delta = {};
    }
    held_back_fingers_.clear();
    auto find = [&](int64_t id) -> Touch* {
        for (Touch& t : touches)
            if (t.id == id) return &t;
        return nullptr;
    };
    // Once one event of a finger is deferred, its id is noted and all its later events this frame
    // are deferred too; otherwise a move could overtake the lift that precedes it.
    auto hold_back = [&](const FingerEvent& e) {
        if (std::find(held_back_fingers_.begin(), held_back_fingers_.end(), e.id) == held_back_fingers_.end())
            held_back_fingers_.push_back(e.id);
        finger_next_.push_back(e);
    };
    auto take = [&](const FingerEvent& e) {
        if (std::find(held_back_fingers_.begin(), held_back_fingers_.end(), e.id) != held_back_fingers_.end()) {
            finger_next_.push_back(e);  // keep the order of that finger's events
            return;
        }
        Touch* t = find(e.id);
        if (t && t->phase == TouchPhase::ended) {
            hold_back(e);  // a new touch with a reused id starts next frame
            return;
        }
        switch (e.phase) {
            case TouchPhase::began:
            case TouchPhase::moved:
                if (!t) {  // a move of a finger we never saw begin counts as its beginning
                    if (!e.has_position) return;
                    touches.push_back({e.id, TouchPhase::began, e.position, {}});
                    if (e.id != k_mouse_finger_id) touch_seen_ = true;
                } else if (e.has_position) {
                    // A finger that began this frame keeps that phase and a zero delta even if it
                    // moves at once; just its position follows. Otherwise route_fingers, which
                    // looks for began, would miss it. Later moves in one frame add up in delta.
                    if (t->phase != TouchPhase::began) {
                        t->delta += e.position - t->position;
                        t->phase = TouchPhase::moved;
                    }
                    t->position = e.position;
                }
                break;
            case TouchPhase::ended:
                // An end for an unknown finger has nothing to lift and is dropped.
                if (!t) return;
                if (t->phase == TouchPhase::began) {
                    hold_back(e);  // it lifts next frame: began and ended never share a frame
                    return;
                }
                // The lift may carry a last bit of travel, which is added to delta before the
                // phase changes.
                if (e.has_position) {
                    t->delta += e.position - t->position;
                    t->position = e.position;
                }
                t->phase = TouchPhase::ended;
                break;
            case TouchPhase::stationary: break;
        }
    };
    for (const FingerEvent& e : finger_carry_) take(e);
    for (const FingerEvent& e : finger_events_) take(e);
    finger_events_.clear();
    finger_carry_.swap(finger_next_);
    finger_next_.clear();
}

// Gives each new finger an owner, passes owned fingers to their controls, then gathers what the
// controls hold. Ownership is decided just once, when the finger begins, so a finger that slides
// off its control still belongs to it.
void InputSystem::route_fingers() {
    const Vector2 screen = state_.screen_;
    // Drops owners whose control is gone; the loop below uses the control without a null check.
    owners_.erase(std::remove_if(owners_.begin(), owners_.end(), [](const Owner& o) { return !o.control; }), owners_.end());
    TouchControl* exclusive = exclusive_control();
    for (const Touch& t : state_.touches_) {
        if (t.phase != TouchPhase::began) continue;
        if (exclusive) {
            owners_.push_back({t.id, exclusive_});
            continue;
        }
        // The control enabled last is drawn on top: it gets the finger first
        // (those that stay under are listed first). A hidden one takes none.
        for (size_t i = controls_.size(); i-- > 0;) {
            TouchControl* c = controls_[i].get();
            if (c && c->is_active_and_enabled() && c->shown() && c->wants_finger(t.position, screen)) {
                owners_.push_back({t.id, controls_[i]});
                break;
            }
        }
    }
    pinch_to_wheel();  // while the fingers that lift this frame still have their owners
    for (size_t i = 0; i < owners_.size();) {
        const Touch* t = state_.touch(owners_[i].finger);
        TouchControl* c = owners_[i].control.get();
        if (t) c->track_finger(*t, screen);
        // On a lift the control first sees the ended touch, then loses the finger. If the state no
        // longer has the touch, an ended one is made up so the control still lets go. Erasing
        // leaves i in place, as the next owner has moved into it.
        if (!t || t->phase == TouchPhase::ended) {
            if (!t) c->track_finger({owners_[i].finger, TouchPhase::ended, {}, {}}, screen);
            owners_.erase(owners_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < controls_.size(); ++i)
        if (TouchControl* c = controls_[i].get()) c->end_input_frame(screen);
    // Rebuilt from nothing each frame, so a control that is hidden, disabled or suspended stops
    // holding its keys without having to release them.
    control_held_.reset();
    state_.control_axis_ = {};
    for (size_t i = 0; i < controls_.size(); ++i)
        if (TouchControl* c = controls_[i].get(); c && c->is_active_and_enabled() && !c->suspended() && c->shown()) {
            c->held_keys(control_held_);
            c->add_look(state_.control_axis_, frame_seconds_);
        }
    // The player's touch sensitivity; the state's axes clamp what they read.
    const float touch_look = std::isfinite(options_.touch_look) ? std::clamp(options_.touch_look, 0.0f, 100.0f) : 1.0f;
    state_.control_axis_ = state_.control_axis_ * touch_look;
    // A key is held while any source holds it: if keyboard and pad both hold one, letting go on
    // the keyboard alone gives no key-up.
    state_.held_ = device_held_ | control_held_ | gamepad_held_;
}

void InputSystem::pinch_to_wheel() {
    int64_t id[2] = {};
    Vector2 at[2];
    int free = 0;
    for (const Touch& t : state_.touches_) {
        bool owned = false;
        for (const Owner& o : owners_) owned = owned || o.finger == t.id;
        if (owned) continue;
        // Fingers past the second are counted but not stored, which keeps the arrays in bounds; a
        // third free finger ends the pinch.
        if (free < 2) {
            id[free] = t.id;
            at[free] = t.position;
        }
        ++free;
    }
    if (free != 2) {
        pinch_ = {};
        return;
    }
    // A new pair only records its distance, so the wheel does not jump when the second finger
    // lands. After that, on a screen 1000 pixels high, going from 200 to 300 apart adds 0.1 times
    // the notches per screen height, and closing in subtracts. It adds to scroll_, so real wheel
    // notches in the same frame are kept.
    const float distance = (at[0] - at[1]).magnitude();
    // The same pair as the last frame: how much farther apart they are now.
    if (pinch_.a == id[0] && pinch_.b == id[1])
        state_.scroll_.y += (distance - pinch_.distance) / state_.screen_.y * k_pinch_notches_per_screen_height;
    pinch_ = {id[0], id[1], distance};
}

// ---- controls -------------------------------------------------------------------

void InputSystem::add_control(TouchControl& c) {
    Ref<TouchControl> r(c);
    // Adding a control twice changes nothing; it keeps its first place in the order.
    if (std::find(controls_.begin(), controls_.end(), r) == controls_.end()) controls_.push_back(r);
}

void InputSystem::set_exclusive_control(TouchControl* c) {
    exclusive_ = Ref<TouchControl>(c);
    if (!c) return;
    // The others let go now: a finger held on a button does not press it
    // again when the editor closes.
    for (const Owner& o : owners_)
        if (TouchControl* other = o.control.get(); other && other != c) other->drop_fingers();
    // Fingers already owned by the new exclusive control stay with it; the rest lose their owner
    // and are not routed again until they lift and begin anew.
    owners_.erase(std::remove_if(owners_.begin(), owners_.end(), [&](const Owner& o) { return o.control.get() != c; }),
                  owners_.end());
}

// Gives null while the control is set but inactive or disabled, so fingers then go to the other
// controls without the setting being lost.
TouchControl* InputSystem::exclusive_control() const {
    TouchControl* c = exclusive_.get();
    return c && c->is_active_and_enabled() ? c : nullptr;
}

void InputSystem::remove_control(TouchControl& c) {
    Ref<TouchControl> r(c);
    controls_.erase(std::remove(controls_.begin(), controls_.end(), r), controls_.end());
    // Ownership goes with the control, so route_fingers will not track a finger into it
    // afterwards. A finger still down becomes free and can count towards a pinch.
    owners_.erase(std::remove_if(owners_.begin(), owners_.end(), [&](const Owner& o) { return o.control == r; }), owners_.end());
}

}  // namespace warren
