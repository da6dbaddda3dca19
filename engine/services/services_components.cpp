/*
 * Adds the ad settings and weapon switcher component types to the registry it is given, which it
 * does not keep.
 */
#include "engine/services/services_components.h"

#include "engine/scene/registry.h"
#include "engine/services/ad_service_settings.h"
#include "engine/services/weapon_switcher.h"

namespace warren {

void register_services_components(ComponentRegistry& registry) {
    registry.add<AdServiceSettings>();
    registry.add<WeaponSwitcher>();
}

}  // namespace warren
