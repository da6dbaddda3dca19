#pragma once
// What the player sets about the input and the on-screen controls (the
// settings menu and file fill it in; the input system applies it), and what
// the host tells about the screen: its physical size and the parts of it a
// notch or rounded corners hide.

namespace warren {

struct InputOptions {
    float mouse_look = 1;      // multiplies "Mouse X" / "Mouse Y" from the mouse
    float touch_look = 1;      // multiplies the look areas' and look buttons' drags
    float gamepad_look = 1;    // multiplies the right stick's look
    bool invert_look = false;  // "Mouse Y" turns the other way, mouse, touch and pad alike
    bool hud_mirrored = false; // the on-screen controls mirrored left to right (left-handed)
    float hud_opacity = 1;     // 0..1, times how the controls are drawn
    float hud_scale = 1;       // times the controls' sizes
    bool vibration = true;     // the phone buzzes when asked (InputSystem::vibrate)
};

// Pixels along each edge that the screen's cut-outs or rounded corners hide.
struct ScreenInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace warren
