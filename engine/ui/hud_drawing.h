#pragma once
// A piece of the player's view drawn over the game as plain shapes (a hit
// marker, a flash round the crosshair): while it is enabled on an active
// object the menus ask it for its shapes each drawn frame, before the
// on-screen controls, so the controls stay on top. A piece draws itself in
// its own file through the ControlDrawList; it knows nothing of ImGui, and
// headless runs never ask it.

#include "engine/input/control_draw_list.h"
#include "engine/scene/component.h"

namespace warren {

class HudDrawing : public Component {
public:
    // Adds this frame's shapes; the list's layer starts under the menus.
    virtual void draw(ControlDrawList& out) const = 0;

    void on_enable() override;
    void on_disable() override;
};

}  // namespace warren
