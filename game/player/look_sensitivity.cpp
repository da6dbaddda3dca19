/*
 * Reads the look scale from the menu's slider and returns 1 when the manager or its slider is
 * absent. Both functions work on the caller's OnceFaults and bit numbers, so the load check marks
 * the same fault that a later read would report.
 */
#include "game/player/look_sensitivity.h"

#include "engine/ui/ui_slider.h"
#include "game/sandbox/ui_manager.h"

namespace warren {

namespace {
constexpr const char* k_no_manager = "uiManager is not set: the look runs at sensitivity slider value 1";
std::string no_slider(const UI_Manager& m) {
    return str("uiManager ", m.game_object().path(), " has no camSensitivitySlider: the look runs at slider value 1");
}
}  // namespace

float look_sensitivity(const Component& who, const Ref<UI_Manager>& manager, OnceFaults& faults,
                       LookSensitivityFaults bits) {
    const UI_Manager* m = manager.get();
    // The manager is tested first, so only one of the two faults is reported per call.
    if (!m) {
        faults.say(who, bits.manager, k_no_manager);
        return 1;
    }
    const UISlider* s = m->camSensitivitySlider.get();
    if (!s) {
        faults.say(who, bits.slider, no_slider(*m));
        return 1;
    }
    // Passed on without clamping: a slider at 0 returns 0.
    return s->value;
}

void look_sensitivity_warnings(const Ref<UI_Manager>& manager, OnceFaults& faults, LookSensitivityFaults bits,
                               std::vector<std::string>& out) {
    if (const UI_Manager* m = manager.get()) {
        if (m->camSensitivitySlider) return;
        out.push_back(no_slider(*m));
        faults.mark(bits.slider);
    } else {
        out.push_back(k_no_manager);
        faults.mark(bits.manager);
    }
}

}  // namespace warren
