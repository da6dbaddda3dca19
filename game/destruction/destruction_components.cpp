#include "game/destruction/destruction_components.h"

#include "engine/scene/registry.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/timer_destroy.h"

namespace warren {

void register_destruction_components(ComponentRegistry& registry) {
    registry.add<timer_destroy>();
    registry.add<find_destory_able_props>();
}

}  // namespace warren
