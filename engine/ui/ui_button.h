#pragma once
// A menu button. A press, by a finger, the mouse or click() from code,
// calls every on_click binding in order, on the game thread: a press that
// ImGui sees while drawing is carried out at the start of the next frame,
// right after the input is sampled.
//
// A button that is not shown (its object inactive, the component disabled,
// its panel hidden) or not interactable ignores presses, from code too. One
// that needs_keyboard (what it chooses is played with keys alone) is shown
// as unavailable on a touch device (InputSystem::touch_device): dimmed, with
// "needs keyboard" under its label, and ignores presses there.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/reflect.h"
#include "engine/ui/ui_element.h"

namespace warren {

class UIButton : public UIElement {
    WARREN_COMPONENT(UIButton)
public:
    // ---- designer fields ----------------------------------------------------
    std::string label = "Button";
    std::vector<Binding> on_click;
    bool interactable = true;  // false: drawn dimmed, presses ignored
    bool needs_keyboard = false;

    // ---- operations ---------------------------------------------------------
    // Presses it now: calls the bindings unless the button ignores presses.
    void click();
    // Presses carried out since it was created.
    int32_t clicks() const { return clicks_; }
    // It needs a keyboard and this is a touch device.
    bool unavailable() const;

    void reflect(Reflector& r) override;

private:
    int32_t clicks_ = 0;
};

}  // namespace warren
