#pragma once
// The player's components, for the game's spawn table.

namespace warren {

class ComponentRegistry;
// polygon_fps_controller.
void register_player_components(ComponentRegistry& registry);

}  // namespace warren
