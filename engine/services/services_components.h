#pragma once
// The services module's components, for the engine's spawn table.

namespace warren {

class ComponentRegistry;
// AdServiceSettings, WeaponSwitcher.
void register_services_components(ComponentRegistry& registry);

}  // namespace warren
