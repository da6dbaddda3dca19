#pragma once
// The destructible world's components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
void register_destruction_components(ComponentRegistry& registry);

}  // namespace warren
