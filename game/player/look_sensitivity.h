#pragma once
// The touch look's scale from the menu's look-sensitivity slider
// (UI_Manager.camSensitivitySlider), shared by the look camera and the look
// rotator. A missing manager or slider leaves the look at slider value 1 and
// is said once: at load through look_sensitivity_warnings, or by the first
// frame that meets it.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"

namespace warren {

class UI_Manager;

// The faults' keys are the caller's own, said by and marked on `who`.
struct LookSensitivityFaults {
    WarnKey manager;
    WarnKey slider;
};

float look_sensitivity(const Component& who, const Ref<UI_Manager>& manager, LookSensitivityFaults keys);
void look_sensitivity_warnings(const Component& who, const Ref<UI_Manager>& manager, LookSensitivityFaults keys,
                               std::vector<std::string>& out);

}  // namespace warren
