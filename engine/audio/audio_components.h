#pragma once
// The audio module's components, for the engine's spawn table.

namespace warren {

class ComponentRegistry;

// AudioSource, AudioListener.
void register_audio_components(ComponentRegistry& registry);

}  // namespace warren
