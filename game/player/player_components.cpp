#include "game/player/player_components.h"

#include "engine/scene/registry.h"
#include "game/player/polygon_fps_controller.h"

namespace warren {

void register_player_components(ComponentRegistry& registry) {
    registry.add<polygon_fps_controller>();
}

}  // namespace warren
