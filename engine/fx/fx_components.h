#pragma once
// The effects module's component types.

namespace warren {

class ComponentRegistry;

void register_fx_components(ComponentRegistry& registry);

}  // namespace warren
