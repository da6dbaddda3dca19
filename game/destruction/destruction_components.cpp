/*
 * Adds the component classes of the destructible world to the registry the caller passes in, one
 * typed call for each. A further class needs both its header and its own line here to be
 * registered by this function.
 */
#include "game/destruction/destruction_components.h"

#include "engine/scene/registry.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/destroy_object.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/flame_script.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/destruction/to_parent_connect.h"

namespace warren {

void register_destruction_components(ComponentRegistry& registry) {
    registry.add<timer_destroy>();
    registry.add<find_destory_able_props>();
    registry.add<destory_simple>();
    registry.add<petrol_can>();
    registry.add<flame_script>();
    registry.add<destroy_object>();
    registry.add<to_parent_connect>();
}

}  // namespace warren
