/*
 * Enters the listener in its scene's audio system on enable and takes it out on disable, if that
 * system exists.
 */
#include "engine/audio/audio_listener.h"

#include "engine/audio/audio_system.h"

namespace warren {

void AudioListener::on_enable() { scene().service<AudioSystem>().add_listener(*this); }

void AudioListener::on_disable() {
    if (auto* audio = scene().find_service<AudioSystem>()) audio->remove_listener(*this);
}

}  // namespace warren
