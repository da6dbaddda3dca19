/*
 * Adds the source and listener components to the registry it is given, and keeps no state.
 */
#include "engine/audio/audio_components.h"

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/scene/registry.h"

namespace warren {

void register_audio_components(ComponentRegistry& registry) {
    registry.add<AudioSource>();
    registry.add<AudioListener>();
}

}  // namespace warren
