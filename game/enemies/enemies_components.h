#pragma once
// The enemies' components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
void register_enemies_components(ComponentRegistry& registry);

}  // namespace warren
