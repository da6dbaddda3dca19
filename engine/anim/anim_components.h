#pragma once
// The anim module's components, for the engine's spawn table.

namespace warren {

class ComponentRegistry;
// Animator, PoseDriver.
void register_anim_components(ComponentRegistry& registry);

}  // namespace warren
