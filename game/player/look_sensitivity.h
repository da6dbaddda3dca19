#pragma once
// The touch look's scale from the menu's look-sensitivity slider
// (UI_Manager.camSensitivitySlider), shared by the look camera and the look
// rotator. A missing manager or slider leaves the look at slider value 1 and
// is said once: at load through look_sensitivity_warnings, or by the first
// frame that meets it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "game/player/once_faults.h"

namespace warren {

class UI_Manager;

// The faults' bits are the caller's own numbering.
struct LookSensitivityFaults {
    uint32_t manager;
    uint32_t slider;
};

float look_sensitivity(const Component& who, const Ref<UI_Manager>& manager, OnceFaults& faults,
                       LookSensitivityFaults bits);
void look_sensitivity_warnings(const Ref<UI_Manager>& manager, OnceFaults& faults, LookSensitivityFaults bits,
                               std::vector<std::string>& out);

}  // namespace warren
