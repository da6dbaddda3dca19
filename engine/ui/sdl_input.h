#pragma once
// The window's devices, through SDL, into the scene's InputSystem, and the
// pointer state that components set in InputState back onto the device.
// In the window loop:
//
//   SDL_Event e;
//   while (SDL_PollEvent(&e))
//       if (!ui_process_event(e)) feed_sdl_event(input, e, sdl_viewport(window));
//   scene.frame(dt);
//   apply_cursor(window, input.state());
//
// What goes in:
//   - keys by their place on the keyboard (scancodes), so W A S D stay where
//     they are on any layout; auto-repeats are dropped;
//   - mouse buttons, the wheel (notches, +y away from the player) and the
//     pointer position (drawable pixels, origin bottom-left);
//   - mouse motion, also while the pointer is locked (SDL's relative mode),
//     in the window's own units: the look speed stays the same on a display
//     with more pixels per point;
//   - fingers (drawable pixels, origin bottom-left);
//   - on a desktop the left mouse button is a finger too (id
//     k_mouse_finger_id), so the on-screen joysticks and buttons work with
//     the mouse; not while the pointer is locked, when the mouse only looks.
//     The mouse events SDL makes up from real fingers are left out: those
//     fingers come in as fingers;
//   - a resized window sets the screen size; a window that loses the focus
//     lets go of every key and of the mouse's finger, so nothing sticks;
//   - game controllers (gamepad_map.h): one plays at a time, the first that
//     came; one plugged in while playing is opened and plays if none did, one
//     pulled out lets go of all it held and the next open one takes over. Its
//     buttons and axes are pushed as the pad's (sticks -1..1 with +y up,
//     triggers 0..1). A joystick SDL has no controller mapping for is said
//     once and left alone. In the browser SDL reads the page's gamepads the
//     same way.

#include "engine/core/math.h"
#include "engine/input/gamepad_map.h"
#include "engine/input/keys.h"

struct SDL_Window;
typedef union SDL_Event SDL_Event;

namespace warren {

class InputSystem;
class InputState;

// The window's size in its own units (what mouse events count in) and in
// drawable pixels (what the screen and the fingers are measured in).
struct SdlViewport {
    Vector2 window{1280, 720};
    Vector2 drawable{1280, 720};
};
SdlViewport sdl_viewport(SDL_Window* window);

// The key at an SDL scancode, Key::none for keys the game does not name.
Key key_from_sdl_scancode(int scancode);

// Pushes one event; false when it is not device input.
bool feed_sdl_event(InputSystem& input, const SDL_Event& e, const SdlViewport& viewport);

// Starts SDL's game controllers (their events come through feed_sdl_event,
// the pads already plugged in as added ones); false, said once, when SDL
// cannot: the game plays on without. stop_sdl_gamepads closes every pad opened.
bool start_sdl_gamepads();
void stop_sdl_gamepads();
// Rumbles the pad that plays for `seconds` (at most 1); false when there is
// none or it has no motors.
bool rumble_sdl_gamepad(float seconds);
// The pad at an SDL controller button or axis; false for one the game does not use.
bool gamepad_button_from_sdl(int sdl_button, GamepadButton& out);
bool gamepad_axis_from_sdl(int sdl_axis, GamepadAxis& out);

// Shows or hides the pointer and locks it (relative mode), confines it or
// frees it, as InputState says. Call once a frame; it changes only what differs.
void apply_cursor(SDL_Window* window, const InputState& state);

}  // namespace warren
