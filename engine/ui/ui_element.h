#pragma once
// The base of the on-screen menu components (UIPanel, UIButton, UISlider,
// UIText). The component holds every value; the scene's UiSystem draws it
// with ImGui when there is a window and does nothing else in headless runs.
//
// Placement, in normalised units with the origin at the bottom-left corner
// (like the on-screen touch controls):
//   - a panel: left, bottom, width, height are fractions of the screen;
//   - a widget inside a panel (on the same object as the panel or below it):
//     fractions of the panel's inner area, or, with width or height 0, the
//     next place in the panel's flow (one row each, or `columns` per row);
//   - a widget with no panel above it: fractions of the screen; with width
//     or height 0 it takes its natural size, its bottom-left corner at
//     (left, bottom).
// An element shows while its object is active in the hierarchy, the
// component is enabled, and (for a widget) its panel shows.

#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace warren {

class Reflector;
class UIPanel;

class UIElement : public Component {
public:
    float left = 0, bottom = 0, width = 0, height = 0;

    // A fixed rectangle, or a place in the flow of its panel (see above).
    bool has_rect() const { return width > 0 && height > 0; }
    // The nearest panel on this object or above it (for a panel: the one above it).
    UIPanel* panel() const;
    // Drawn and taking presses: active, enabled, and every panel above it shows.
    bool shown() const;

    void on_enable() override;
    void on_disable() override;

protected:
    void reflect_rect(Reflector& r);
};

}  // namespace warren
