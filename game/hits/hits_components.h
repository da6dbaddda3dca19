#pragma once
// The hits and effects components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
void register_hits_components(ComponentRegistry& registry);

}  // namespace warren
