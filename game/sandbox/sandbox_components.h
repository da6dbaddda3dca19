#pragma once
// The sandbox tools' components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
void register_sandbox_components(ComponentRegistry& registry);

}  // namespace warren
