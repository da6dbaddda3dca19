/*
 * Keeps one backend voice in step with the component's fields and its object's transform. The
 * voice is made by the first play() or set_time() that needs it; ensure_voice then registers the
 * source with AudioSystem, whose render calls sync while the voice exists. play, set_time,
 * set_clip and sync all go through push, which sends the position and whichever fields differ from
 * the sent_ copies. Starting and seeking push first, so the backend acts on current values. The
 * _seen_ members hold what the backend last reported, for reflect to show.
 */
#include "engine/audio/audio_source.h"

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void AudioSource::reflect(Reflector& r) {
    r.field("clip", clip);
    r.field("volume", volume).at_least(0).why("the source is never heard");
    r.field("min_distance", min_distance);
    r.field("max_distance", max_distance);
    r.field("loop", loop);
    r.field("play_on_awake", play_on_awake);
    r.field("spatial", spatial);
    r.state("playing", playing_seen_);
    r.state("time", time_seen_);
    r.operation("play", this, &AudioSource::play);
    r.operation("stop", this, &AudioSource::stop);
}

void AudioSource::configuration_warnings(std::vector<std::string>& out) const {
    // Written as a negation so that a NaN distance is reported too. The two checks are chained:
    // min 1 and max 0 give only the first message, 10 and 10 only the second.
    if (spatial && !(max_distance > 0)) out.push_back(str("max_distance is ", max_distance, ": the source is never heard"));
    else if (spatial && min_distance >= max_distance)
        out.push_back(str("min_distance ", min_distance, " is not below max_distance ", max_distance,
                          ": the sound cuts off at max_distance instead of fading"));
    if (play_on_awake && !clip) out.push_back("play_on_awake is set but there is no clip");
}

AudioBackend* AudioSource::backend() const {
    AudioSystem* sys = scene().find_service<AudioSystem>();
    return sys ? &sys->backend() : nullptr;
}

bool AudioSource::ensure_voice() {
    if (voice_) return true;
    AudioSystem& sys = scene().service<AudioSystem>();
    voice_ = sys.backend().create_voice();
    if (!voice_) return false;
    sys.add_source(*this);
    // A new voice has been told nothing, so the next push must send everything, whatever the sent_
    // copies still hold.
    sent_any_ = false;
    return true;
}

void AudioSource::push(AudioBackend& b, bool force) {
    force = force || !sent_any_;
    sent_any_ = true;
    if (force || clip.ptr.get() != sent_clip_) {
        b.set_clip(voice_, AudioSystem::clip_of(clip));
        sent_clip_ = clip.ptr.get();
    }
    const Vector3 p = transform().position();
    const bool bad_place = !p.is_finite();
    // An infinite max_distance passes, since only NaN is refused there.
    const bool bad = bad_place || !std::isfinite(volume) || !std::isfinite(min_distance) || std::isnan(max_distance);
    if (bad)
        warn_once("not a number", "not a number (volume ", volume, ", min_distance ", min_distance, ", max_distance ",
                  max_distance, ", position ", p, "); it stays silent until fixed");
    // NaN differs even from itself, so sending it would repeat on each push; 0 goes out once and
    // then matches sent_volume_. A volume put back to 0.5 differs from 0 and is sent.
    const float v = bad ? 0.0f : volume;
    // A non-finite position is withheld, leaving the voice at the last good one.
    if (!bad_place) b.set_position(voice_, p);
    if (force || v != sent_volume_) b.set_volume(voice_, sent_volume_ = v);
    if (!bad && (force || min_distance != sent_min_ || max_distance != sent_max_)) {
        b.set_distances(voice_, min_distance, max_distance);
        sent_min_ = min_distance;
        sent_max_ = max_distance;
    }
    if (force || loop != sent_loop_) b.set_looping(voice_, sent_loop_ = loop);
    if (force || spatial != sent_spatial_) b.set_spatial(voice_, sent_spatial_ = spatial);
}

void AudioSource::play() {
    if (!enabled() || is_destroying() || !game_object().active_in_hierarchy()) {
        warn_once("inactive play", "play() on an inactive source is ignored");
        return;
    }
    // With a voice but no clip it goes on, so that push can tell the backend the clip is gone.
    if (!clip && !voice_) return;
    if (!ensure_voice()) return;
    AudioSystem& sys = scene().service<AudioSystem>();
    AudioBackend& b = sys.backend();
    push(b, false);
    if (!clip) return;  // the clip was taken away: push stopped the old one
    sys.refresh_listener();
    b.play(voice_);
    playing_seen_ = b.is_playing(voice_);
    time_seen_ = b.offset(voice_);
}

void AudioSource::stop() {
    if (AudioBackend* b = voice_ ? backend() : nullptr) b->stop(voice_);
    playing_seen_ = false;
    time_seen_ = 0;
}

bool AudioSource::is_playing() const {
    AudioBackend* b = voice_ ? backend() : nullptr;
    return b && b->is_playing(voice_);
}

float AudioSource::time() const {
    AudioBackend* b = voice_ ? backend() : nullptr;
    return b ? b->offset(voice_) : 0.0f;
}

void AudioSource::set_time(float seconds) {
    if (!std::isfinite(seconds)) {
        Log::warning(str("AudioSource on ", game_object().path(), ": set_time(", seconds, ") is not a number; ignored"));
        return;
    }
    if (!clip && !voice_) return;
    if (!ensure_voice()) return;
    AudioBackend& b = *backend();
    push(b, false);
    b.set_offset(voice_, seconds);
    // Read back because the backend has the last word on the offset.
    time_seen_ = b.offset(voice_);
}

void AudioSource::set_clip(const Asset<AudioClip>& c) {
    clip = c;
    if (AudioBackend* b = voice_ ? backend() : nullptr) {
        push(*b, false);
        playing_seen_ = b->is_playing(voice_);
    }
}

void AudioSource::play_clip_at_point(Scene& scene, const Asset<AudioClip>& c, const Vector3& position, float vol) {
    if (!c) return;
    scene.service<AudioSystem>().play_one_shot(c, position, vol);
}

void AudioSource::sync(AudioBackend& b) {
    push(b, false);
    playing_seen_ = b.is_playing(voice_);
    time_seen_ = b.offset(voice_);
}

void AudioSource::on_enable() {
    if (play_on_awake && clip) play();
}

void AudioSource::on_disable() {
    // The voice itself is kept, so enabling the source again reuses it; on_destroy gives it back.
    if (voice_) stop();
}

void AudioSource::on_destroy() {
    if (AudioBackend* b = voice_ ? backend() : nullptr) b->destroy_voice(voice_);
    // A zero voice is what makes AudioSystem::render drop the source from its list.
    voice_ = 0;
}

}  // namespace warren
