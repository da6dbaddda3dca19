#pragma once
// The input module's components, for the engine's spawn table.

namespace warren {

class ComponentRegistry;
// Joystick, TouchButton, TouchPad, TouchLayout, FrameRateCap.
void register_input_components(ComponentRegistry& registry);

}  // namespace warren
