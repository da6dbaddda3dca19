#pragma once
// The game's spawn table: every component type of the game's subsystems,
// put into a registry before any level loads (after the engine's table).

namespace warren {

class ComponentRegistry;

void register_game_components(ComponentRegistry& registry);

}  // namespace warren
