#pragma once
// Once per process, as the game does at start: every engine and game
// component registered, and sound through the silent backend.

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"

namespace warren::bench {

inline void use_game_components() {
    static const bool registered = [] {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        return true;
    }();
    (void)registered;
}

}  // namespace warren::bench
