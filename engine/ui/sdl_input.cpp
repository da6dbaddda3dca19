/*
 * Turns SDL events into pushes on the InputSystem, and the cursor wishes held in InputState back
 * into SDL calls. feed_sdl_event is the hub: it picks a case by event type, converts codes and
 * coordinates through the small helpers above it, and pushes the result. Controllers need state
 * between events, so the open pads sit in g_pads, where the front one plays and the others wait.
 * Controller events come only after start_sdl_gamepads has begun SDL's subsystem, and
 * stop_sdl_gamepads closes the pads and ends it. apply_cursor stands apart and reads nothing but
 * the InputState it is given.
 */
#include "engine/ui/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/said_once.h"
#include "engine/input/input_system.h"

namespace warren {

// With no window the struct's own 1280 by 720 comes back for both sizes.
SdlViewport sdl_viewport(SDL_Window* window) {
    SdlViewport v;
    if (!window) return v;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // A size of zero keeps the default instead, because mouse_pixels divides by these two numbers.
    if (w > 0 && h > 0) v.window = {static_cast<float>(w), static_cast<float>(h)};
    // A window without a GL context reports no drawable: it is as big as the window.
    v.drawable = dw > 0 && dh > 0 ? Vector2(static_cast<float>(dw), static_cast<float>(dh)) : v.window;
    return v;
}

// The ranges rely on Key listing its letters, digits, F keys and keypad digits in the same
// unbroken order as SDL. SDL_SCANCODE_D is three past A, so it becomes Key::a + 3; putting another
// key inside one of those runs in Key would shift every key after it.
Key key_from_sdl_scancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::a) + (scancode - SDL_SCANCODE_A));
    // SDL places 0 after 9, not before 1, so zero stays out of this range and has its own case in
    // the switch. The keypad's zero is handled the same way.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::alpha1) + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::f1) + (scancode - SDL_SCANCODE_F1));
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return static_cast<Key>(static_cast<int>(Key::keypad1) + (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
        case SDL_SCANCODE_0: return Key::alpha0;
        case SDL_SCANCODE_KP_0: return Key::keypad0;
        case SDL_SCANCODE_SPACE: return Key::space;
        case SDL_SCANCODE_RETURN: return Key::return_key;
        case SDL_SCANCODE_ESCAPE: return Key::escape;
        case SDL_SCANCODE_TAB: return Key::tab;
        case SDL_SCANCODE_BACKSPACE: return Key::backspace;
        case SDL_SCANCODE_DELETE: return Key::delete_key;
        case SDL_SCANCODE_INSERT: return Key::insert;
        case SDL_SCANCODE_HOME: return Key::home;
        case SDL_SCANCODE_END: return Key::end;
        case SDL_SCANCODE_PAGEUP: return Key::page_up;
        case SDL_SCANCODE_PAGEDOWN: return Key::page_down;
        case SDL_SCANCODE_UP: return Key::up_arrow;
        case SDL_SCANCODE_DOWN: return Key::down_arrow;
        case SDL_SCANCODE_LEFT: return Key::left_arrow;
        case SDL_SCANCODE_RIGHT: return Key::right_arrow;
        case SDL_SCANCODE_LSHIFT: return Key::left_shift;
        case SDL_SCANCODE_RSHIFT: return Key::right_shift;
        case SDL_SCANCODE_LCTRL: return Key::left_control;
        case SDL_SCANCODE_RCTRL: return Key::right_control;
        case SDL_SCANCODE_LALT: return Key::left_alt;
        case SDL_SCANCODE_RALT: return Key::right_alt;
        case SDL_SCANCODE_CAPSLOCK: return Key::caps_lock;
        case SDL_SCANCODE_MINUS: return Key::minus;
        case SDL_SCANCODE_EQUALS: return Key::equals;
        case SDL_SCANCODE_LEFTBRACKET: return Key::left_bracket;
        case SDL_SCANCODE_RIGHTBRACKET: return Key::right_bracket;
        case SDL_SCANCODE_SEMICOLON: return Key::semicolon;
        case SDL_SCANCODE_APOSTROPHE: return Key::quote;
        case SDL_SCANCODE_COMMA: return Key::comma;
        case SDL_SCANCODE_PERIOD: return Key::period;
        case SDL_SCANCODE_SLASH: return Key::slash;
        case SDL_SCANCODE_BACKSLASH: return Key::backslash;
        case SDL_SCANCODE_GRAVE: return Key::back_quote;
        case SDL_SCANCODE_KP_ENTER: return Key::keypad_enter;
        case SDL_SCANCODE_KP_PLUS: return Key::keypad_plus;
        case SDL_SCANCODE_KP_MINUS: return Key::keypad_minus;
        case SDL_SCANCODE_KP_MULTIPLY: return Key::keypad_multiply;
        case SDL_SCANCODE_KP_DIVIDE: return Key::keypad_divide;
        case SDL_SCANCODE_KP_PERIOD: return Key::keypad_period;
        // feed_sdl_event passes this on unchecked, so push_key also receives Key::none.
        default: return Key::none;
    }
}

namespace {

// SDL's buttons 1..5 as the game's 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
int mouse_button(uint8_t sdl_button) {
    // SDL numbers the middle button 2 and the right one 3, the other way round from the game, so
    // subtracting one would not do. The -1 for other buttons makes feed_sdl_event push the
    // pointer's position but no button.
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// A mouse position (window units, origin top-left) in drawable pixels, origin bottom-left.
Vector2 mouse_pixels(int x, int y, const SdlViewport& v) {
    // The flip is done in window units, before scaling. With a 1280 by 720 window and a 2560 by
    // 1440 drawable both factors are 2, so a mouse at (100, 20) becomes (200, 1400).
    const float sx = v.drawable.x / v.window.x, sy = v.drawable.y / v.window.y;
    return {static_cast<float>(x) * sx, (v.window.y - static_cast<float>(y)) * sy};
}

// A confined pointer still counts as a finger; only the lock rules it out. The answer is the state
// at the time of the call, so it can change between a press and its release.
bool mouse_is_finger(const InputSystem& input) { return input.state().cursor_lock() != CursorLock::locked; }

// ---- game controllers ----------------------------------------------------------

struct SdlButton { SDL_GameControllerButton sdl; GamepadButton pad; };
// Read in two ways: gamepad_button_from_sdl looks up one event's button, and push_playing_pad
// walks the whole table. A button without a row here reaches the game by neither.
constexpr SdlButton k_sdl_buttons[] = {
    {SDL_CONTROLLER_BUTTON_A, GamepadButton::a},
    {SDL_CONTROLLER_BUTTON_B, GamepadButton::b},
    {SDL_CONTROLLER_BUTTON_X, GamepadButton::x},
    {SDL_CONTROLLER_BUTTON_Y, GamepadButton::y},
    {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::back},
    {SDL_CONTROLLER_BUTTON_GUIDE, GamepadButton::guide},
    {SDL_CONTROLLER_BUTTON_START, GamepadButton::start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::left_stick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::right_stick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::left_shoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::right_shoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::dpad_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::dpad_down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::dpad_left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::dpad_right},
};
struct SdlAxis { SDL_GameControllerAxis sdl; GamepadAxis pad; };
// The axes' counterpart of k_sdl_buttons, used by the event lookup and by push_playing_pad alike.
constexpr SdlAxis k_sdl_axes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, GamepadAxis::left_x},
    {SDL_CONTROLLER_AXIS_LEFTY, GamepadAxis::left_y},
    {SDL_CONTROLLER_AXIS_RIGHTX, GamepadAxis::right_x},
    {SDL_CONTROLLER_AXIS_RIGHTY, GamepadAxis::right_y},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, GamepadAxis::left_trigger},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, GamepadAxis::right_trigger},
};

// SDL counts a stick -32768..32767 with +y towards the player; the game's
// sticks are -1..1 with +y away, its triggers 0..1.
float pad_axis_value(GamepadAxis a, int16_t v) {
    // -32768 / 32767 falls just below -1, hence the clamp. For left_y that full push away from the
    // player gives -1 here and 1 after the sign change below.
    const float f = std::max(static_cast<float>(v) / 32767.0f, -1.0f);
    return a == GamepadAxis::left_y || a == GamepadAxis::right_y ? -f : f;
}

// The pads opened, in the order they came; the first plays.
struct Pads {
    // True while this code holds its own start of SDL's subsystem, so that each successful start
    // is matched by one quit.
    bool started = false;
    // Owns the handles: add_pad opens them, and remove_pad or stop_sdl_gamepads closes them.
    std::vector<SDL_GameController*> open;
    SaidOnce said;  // joysticks without a mapping, by instance
};
Pads g_pads;

// The instance id stays with a pad while it is connected, whereas device indices shift as others
// come and go, so pads are compared by this id.
SDL_JoystickID pad_id(SDL_GameController* c) { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)); }
// SDL gives no joystick the id -1, so with no pad open no event matches.
SDL_JoystickID playing_id() { return g_pads.open.empty() ? -1 : pad_id(g_pads.open.front()); }

// The pad that plays now, as it is held: a pad taking over starts from
// what its sticks and buttons are doing, not from rest.
void push_playing_pad(InputSystem& input) {
    // Set before the early return, so that an empty list is reported as disconnected too.
    input.set_gamepad_connected(!g_pads.open.empty());
    if (g_pads.open.empty()) return;
    SDL_GameController* c = g_pads.open.front();
    // Released buttons are pushed as well as held ones, which makes the game's picture of the pad
    // complete.
    for (const SdlButton& b : k_sdl_buttons) input.push_gamepad_button(b.pad, SDL_GameControllerGetButton(c, b.sdl) != 0);
    for (const SdlAxis& a : k_sdl_axes) input.push_gamepad_axis(a.pad, pad_axis_value(a.pad, SDL_GameControllerGetAxis(c, a.sdl)));
}

// Takes a device index, valid only for the moment, while remove_pad takes an instance id. SDL's
// added and removed events carry exactly these two kinds of number.
void add_pad(InputSystem& input, int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // Opening a pad again would raise SDL's reference count and list it twice, and a single
    // unplugging would then leave one entry behind.
    for (SDL_GameController* c : g_pads.open)
        if (pad_id(c) == id) return;  // already open (SDL tells the pads at start-up twice at times)
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) {
        Log::warning(str("input: the game controller ", device_index, " cannot be opened (", SDL_GetError(), "); it is not used"));
        return;
    }
    const char* name = SDL_GameControllerName(c);
    // Logged before the push_back, while an empty list still means that this pad will be the one
    // to play.
    Log::info(str("input: game controller \"", name ? name : "?", "\" connected",
                  g_pads.open.empty() ? "; it plays" : "; the first one plays until it goes"));
    g_pads.open.push_back(c);
    // A later pad is only kept open; its state is not pushed until it reaches the front.
    if (g_pads.open.size() == 1) push_playing_pad(input);
}

void remove_pad(InputSystem& input, SDL_JoystickID id) {
    auto it = std::find_if(g_pads.open.begin(), g_pads.open.end(), [&](SDL_GameController* c) { return pad_id(c) == id; });
    // A pad that could not be opened was never listed, so its removal ends here.
    if (it == g_pads.open.end()) return;
    // Worked out before the erase, which invalidates `it`.
    const bool was_playing = it == g_pads.open.begin();
    // The name belongs to the controller, so it is read and logged before the close.
    const char* name = SDL_GameControllerName(*it);
    Log::info(str("input: game controller \"", name ? name : "?", "\" disconnected"));
    SDL_GameControllerClose(*it);
    g_pads.open.erase(it);
    if (!was_playing) return;
    input.set_gamepad_connected(false);  // lets go of all the old one held
    // With pads A and B open and A pulled out, B is now at the front: the connection goes to
    // false, then back to true with what B is holding. With no pad left it stays false.
    push_playing_pad(input);
}

}  // namespace

// `out` is untouched when nothing matches, so callers must test the result before reading it.
bool gamepad_button_from_sdl(int sdl_button, GamepadButton& out) {
    for (const SdlButton& b : k_sdl_buttons)
        if (b.sdl == sdl_button) {
            out = b.pad;
            return true;
        }
    return false;
}

bool gamepad_axis_from_sdl(int sdl_axis, GamepadAxis& out) {
    for (const SdlAxis& a : k_sdl_axes)
        if (a.sdl == sdl_axis) {
            out = a.pad;
            return true;
        }
    return false;
}

bool start_sdl_gamepads() {
    // A repeated call must not start the subsystem again, since SDL counts the starts and
    // stop_sdl_gamepads quits only once. After a failure `started` stays false, so the next call
    // tries again.
    if (g_pads.started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::warning(str("input: game controllers cannot start (", SDL_GetError(), "); the game plays without them"));
        return false;
    }
    g_pads.started = true;
    return true;
}

void stop_sdl_gamepads() {
    // The pads are closed while their subsystem is still running. A second call finds an empty
    // list and `started` false, and does nothing.
    for (SDL_GameController* c : g_pads.open) SDL_GameControllerClose(c);
    g_pads.open.clear();
    if (g_pads.started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_pads.started = false;
}

bool rumble_sdl_gamepad(float seconds) {
    // Written as !(seconds > 0) so that NaN is turned away along with zero and negative times.
    if (g_pads.open.empty() || !(seconds > 0)) return false;
    // 0.25 seconds gives 250 ms, and 3 seconds is cut to 1000. Motor strengths run to 0xFFFF, so
    // the low one turns at about 44% and the high one at 75%. A new rumble replaces one still
    // running.
    const Uint32 ms = static_cast<Uint32>(std::lround(std::min(seconds, 1.0f) * 1000));
    // Both motors: the low one for weight, the high one for the snap of a shot.
    return SDL_GameControllerRumble(g_pads.open.front(), 0x7000, 0xC000, ms) == 0;
}

// True means the event was device input, even when nothing was pushed, as for an auto-repeat or a
// pad that is waiting. `v` should be the window's present size, since positions are scaled by it.
bool feed_sdl_event(InputSystem& input, const SDL_Event& e, const SdlViewport& v) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) return true;
            input.push_key(key_from_sdl_scancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            return true;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const Vector2 at = mouse_pixels(e.button.x, e.button.y, v);
            // The position goes in before the button, so the press is pushed with the pointer
            // already where the click happened.
            input.push_pointer(at.x, at.y);
            const int b = mouse_button(e.button.button);
            if (b >= 0) input.push_mouse_button(b, down);
            // The finger always lifts with the button, even if the pointer was locked since.
            if (b == 0 && (!down || mouse_is_finger(input)))
                input.push_finger(k_mouse_finger_id, down ? TouchPhase::began : TouchPhase::ended, at.x, at.y);
            return true;
        }

        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            // SDL's y grows downwards, so a mouse moved up by 5 arrives as -5 and is pushed as 5.
            input.push_mouse_motion(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel));
            const Vector2 at = mouse_pixels(e.motion.x, e.motion.y, v);
            input.push_pointer(at.x, at.y);
            // Only a mouse finger that began (with the pointer free) moves: a
            // press made while locked never turns into a finger later.
            const Touch* f = input.state().touch(k_mouse_finger_id);
            // `f` may be null, so it is tested before its phase is read. A finger already ended
            // may still be listed and must not start moving again.
            if ((e.motion.state & SDL_BUTTON_LMASK) && mouse_is_finger(input) && f && f->phase != TouchPhase::ended)
                input.push_finger(k_mouse_finger_id, TouchPhase::moved, at.x, at.y);
            return true;
        }

        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            // With natural scrolling SDL reports the amounts reversed and marks them flipped;
            // multiplying by -1 restores the common direction. The precise values keep the
            // fractions that touchpads send.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            input.push_wheel(e.wheel.preciseX * flip, e.wheel.preciseY * flip);
            return true;
        }

        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::began
                                     : e.type == SDL_FINGERUP ? TouchPhase::ended
                                                              : TouchPhase::moved;
            // SDL gives finger positions as 0 to 1 from the top left. On a 2560 by 1440 drawable
            // (0.5, 0.25) becomes (1280, 1080).
            input.push_finger(static_cast<int64_t>(e.tfinger.fingerId), phase, e.tfinger.x * v.drawable.x,
                              (1.0f - e.tfinger.y) * v.drawable.y);
            return true;
        }

        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The size comes from the caller's viewport, because the event itself counts in
                // window units, not drawable pixels.
                input.set_screen_size(v.drawable.x, v.drawable.y);
                return true;
            }
            // Keys let go while another window has the focus are not reported here, so they are
            // released now. The event carries no position, so the finger lifts at the last known
            // one.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Every key, also one whose press is still waiting for the next frame.
                for (int k = 1; k < k_key_count; ++k) input.push_key(static_cast<Key>(k), false);
                input.push_finger(k_mouse_finger_id, TouchPhase::ended, input.state().mouse_position().x,
                                  input.state().mouse_position().y);
                return true;
            }
            return false;

        case SDL_CONTROLLERDEVICEADDED: add_pad(input, e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: remove_pad(input, e.cdevice.which); return true;
        case SDL_JOYDEVICEADDED:
            // A joystick with a mapping comes as a controller as well.
            if (!SDL_IsGameController(e.jdevice.which)) {
                const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.jdevice.which);
                const char* name = SDL_JoystickNameForIndex(e.jdevice.which);
                // The instance id is part of the key, so a second unmapped joystick gets its own
                // warning.
                g_pads.said.warn({"unmapped joystick", id}, "input: the joystick \"", name ? name : "?",
                                 "\" has no game controller mapping SDL knows; it is not used");
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            GamepadButton b;
            // The lookup runs last and must succeed before `b` is used, since it starts without a
            // value. Changes on a waiting pad are dropped here; push_playing_pad reads its state
            // when it takes over.
            if (e.cbutton.which == playing_id() && gamepad_button_from_sdl(e.cbutton.button, b))
                input.push_gamepad_button(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            GamepadAxis a;
            if (e.caxis.which == playing_id() && gamepad_axis_from_sdl(e.caxis.axis, a))
                input.push_gamepad_axis(a, pad_axis_value(a, e.caxis.value));
            return true;
        }

        default: return false;
    }
}

void apply_cursor(SDL_Window* window, const InputState& state) {
    const bool locked = state.cursor_lock() == CursorLock::locked;
    // Relative mode belongs to SDL as a whole, so it is set even without a window; only the grab
    // below needs one.
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != locked) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    if (window) {
        // Locked is not confined, so going from confined to locked drops the grab and leaves
        // relative mode to hold the mouse.
        const bool confined = state.cursor_lock() == CursorLock::confined;
        if ((SDL_GetWindowGrab(window) == SDL_TRUE) != confined) SDL_SetWindowGrab(window, confined ? SDL_TRUE : SDL_FALSE);
    }
    // The lock wins over cursor_visible: a locked pointer is hidden even if the state asks for it
    // to be shown.
    const bool show = state.cursor_visible() && !locked;
    // SDL_QUERY only asks for the current state and changes nothing.
    if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != show) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace warren
