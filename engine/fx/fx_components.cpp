/*
 * Adds ParticleSystem, the single component type registered here, to the registry.
 */
#include "engine/fx/fx_components.h"

#include "engine/fx/particle_system.h"
#include "engine/scene/registry.h"

namespace warren {

void register_fx_components(ComponentRegistry& registry) { registry.add<ParticleSystem>(); }

}  // namespace warren
