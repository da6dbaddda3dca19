#pragma once
// A menu panel: a window on the screen that shows while its object is active
// in the hierarchy. The buttons, sliders and texts on its object and below it
// are drawn inside it, in hierarchy order (see ui_element.h for placement).
// A panel below another panel is a window of its own, drawn over its parent.
//
// Level bindings may call show, hide and toggle; they set the active flag of
// the panel's own object, so a menu button can open or close it.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/ui_element.h"

namespace warren {

class UIPanel : public UIElement {
    WARREN_COMPONENT(UIPanel)
public:
    static constexpr bool unique_per_object = true;  // the object is one window; hide and show set its active flag
    UIPanel() {
        left = 0.3f;
        bottom = 0.3f;
        width = 0.4f;
        height = 0.4f;
    }

    // ---- designer fields ----------------------------------------------------
    std::string title;                        // empty: no title bar
    bool background = true;                   // without one only its widgets take touches
    Vector3 background_color{0.08f, 0.09f, 0.11f};  // r, g, b in [0, 1]
    float background_alpha = 0.92f;
    int32_t columns = 1;                      // flowing widgets per row
    static constexpr FieldRule k_columns_rule = FieldRule{}.must_be_at_least(1).if_refused("1 is used");
    // While it shows, the pointer is free and visible (a menu on a desktop
    // whose game has locked the pointer); it goes back when the last such
    // panel closes.
    bool free_cursor = false;

    // ---- operations ---------------------------------------------------------
    void show();
    void hide();
    void toggle();

    void on_enable() override;
    void on_disable() override;
    void reflect(Reflector& r) override;

private:
    bool holds_cursor_ = false;
};

}  // namespace warren
