#pragma once
// The engine's spawn table: every component type and asset kind the
// engine's modules offer, put into the registries before any level loads or
// any template is copied. The game has its own (game/game_components.h).

namespace warren {

class ComponentRegistry;

void register_engine_components(ComponentRegistry& registry);

}  // namespace warren
