#pragma once
// The pointer cursor as level data: its state when the object is enabled,
// and operations that menu buttons bind (a "Resume" button that locks the
// pointer again). The state lives in the scene's InputState; the window
// applies it to the device every frame (see sdl_input.h).

#include <vector>

#include "engine/input/input_state.h"
#include "engine/scene/component.h"

namespace warren {

class UICursor : public Component {
    WARREN_COMPONENT(UICursor)
public:
    // Applied each time the component is enabled.
    bool visible = true;
    CursorLock lock_mode = CursorLock::none;

    // Hidden and held in the window; the mouse only turns the view.
    void lock();
    // Visible but kept inside the window.
    void confine();
    // Free and visible again.
    void release();
    void hide();
    void show();

    void on_enable() override;
    void reflect(Reflector& r) override;
};

}  // namespace warren
