/*
 * Reads the slider afresh on each call and falls back to 1, which leaves a product unchanged, when
 * the manager or its slider is missing. Both functions test the same two links under the same
 * caller's keys, so a fault reported at load is already marked when play first meets it.
 */
#include "game/player/look_sensitivity.h"

#include "engine/ui/ui_slider.h"
#include "game/sandbox/ui_manager.h"

namespace warren {

namespace {
constexpr const char* k_no_manager = "uiManager is not set: the look runs at sensitivity slider value 1";
constexpr const char* k_no_slider = " has no camSensitivitySlider: the look runs at slider value 1";
}  // namespace

float look_sensitivity(const Component& who, const Ref<UI_Manager>& manager, LookSensitivityFaults keys) {
    const UI_Manager* m = manager.get();
    if (!m) {
        who.warn_once(keys.manager, k_no_manager);
        return 1;
    }
    const UISlider* s = m->camSensitivitySlider.get();
    if (!s) {
        who.warn_once(keys.slider, "uiManager ", m->game_object(), k_no_slider);
        return 1;
    }
    // Handed on without a clamp, so a slider at 0 makes the caller's product 0.
    return s->value;
}

void look_sensitivity_warnings(const Component& who, const Ref<UI_Manager>& manager, LookSensitivityFaults keys,
                               std::vector<std::string>& out) {
    if (const UI_Manager* m = manager.get()) {
        if (m->camSensitivitySlider) return;
        out.push_back(str("uiManager ", m->game_object(), k_no_slider));
        who.mark_warned(keys.slider);
    } else {
        out.push_back(k_no_manager);
        who.mark_warned(keys.manager);
    }
}

}  // namespace warren
