#pragma once
// The held weapons' components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
// assault57, old_pistol.
void register_weapons_components(ComponentRegistry& registry);

}  // namespace warren
