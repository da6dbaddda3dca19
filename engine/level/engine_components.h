#pragma once
// The engine's spawn table: every component type the engine's modules offer,
// put into a registry before any level loads or any template is copied.

namespace warren {

class ComponentRegistry;

void register_engine_components(ComponentRegistry& registry);

}  // namespace warren
