#pragma once
// The ui module's components, for the engine's spawn table.

namespace warren {

class ComponentRegistry;
// UIPanel, UIButton, UISlider, UIText, UICursor.
void register_ui_components(ComponentRegistry& registry);

}  // namespace warren
