#pragma once
// The root of a set of on-screen controls played by touch (the HUD): the
// controls under its object (its own included) follow it.
//   - touch_only: they stay hidden and inert on a desktop until the first
//     finger lands anywhere on the screen (the mouse standing in for a finger
//     does not count), and show from the start on a touch device
//     (InputSystem::touch_device);
//   - they follow the player's options (InputOptions): hud_mirrored mirrors
//     their places left to right, hud_scale sizes them about their centres,
//     hud_opacity dims how they are drawn;
//   - they keep out of the edges a notch or the rounded corners hide
//     (InputSystem::safe_area).
// Controls outside any TouchHud are placed and shown exactly as their
// fields say.

#include <vector>

#include "engine/input/touch_control.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class InputSystem;

class TouchHud : public Component {
    WARREN_COMPONENT(TouchHud)
public:
    bool touch_only = true;

    // Whether its controls show and take fingers now.
    bool shown() const;

    void reflect(Reflector& r) override;
};

// Where a control under `hud` (or none) is put on a screen `screen` pixels
// large: `authored` is its place as its fields say (normalised), `min_px` the
// smallest side it may have in pixels (0: no least). The rectangle grows
// about its centre to `min_px`, then is scaled by the player's hud_scale,
// mirrored when the HUD is, and moved inside the safe area; it never grows
// past the screen. Without a HUD only the least size applies.
ScreenRect place_control(const TouchHud* hud, const InputSystem& input, ScreenRect authored, Vector2 screen,
                         float min_px_x, float min_px_y);

// The place whose fields would show a control under `hud` at `shown` (the
// inverse of place_control's mirroring and scaling; the least size and the
// safe area are not undone, since they only ever move a control inwards).
ScreenRect unplace_control(const TouchHud* hud, const InputSystem& input, ScreenRect shown);

}  // namespace warren
