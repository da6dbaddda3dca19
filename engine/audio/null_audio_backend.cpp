/*
 * Plays voices as bookkeeping instead of sound: a voice is a clip, its settings, a playing flag
 * and an offset in seconds. Starting, stopping, swapping or destroying a playing voice goes
 * through record, which stamps an event with the voice's settings, the listener and the clock.
 * That clock and the offsets of playing voices move in advance, so a clip reaches its end there
 * and not by wall time. Events go into a ring with a size limit; once it is full, the oldest gives
 * way and is counted as dropped.
 */
#include "engine/audio/null_audio_backend.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/audio/audio_clip.h"

namespace warren {

const char* audio_event_kind_name(AudioEvent::Kind k) {
    switch (k) {
        case AudioEvent::Kind::play: return "play";
        case AudioEvent::Kind::one_shot: return "one_shot";
        case AudioEvent::Kind::stop: return "stop";
        case AudioEvent::Kind::end: return "end";
    }
    return "?";
}

// Keeps the newest events when shrinking: with 5 held and a limit of 3, indices 2 to 4 survive and
// dropped_ grows by 2. A limit of 0 becomes 1, so push has a slot to return.
void AudioEventLog::set_limit(size_t limit) {
    limit = limit ? limit : 1;
    if (size_ > limit) {
        std::vector<AudioEvent> kept;
        kept.reserve(limit);
        for (size_t i = size_ - limit; i < size_; ++i) kept.push_back(std::move(ring_[(head_ + i) % ring_.size()]));
        dropped_ += size_ - limit;
        ring_ = std::move(kept);
        head_ = 0;
        size_ = limit;
    } else if (size_ == ring_.size() && head_ != 0) {
        // Full at the old limit: put it in order so that it can grow again.
        std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(head_), ring_.end());
        head_ = 0;
    }
    // Slots left over from before a clear can outnumber the new limit even when few events are
    // held.
    if (ring_.size() > limit) ring_.resize(limit);
    limit_ = limit;
}

void AudioEventLog::clear() {
    // The slots stay, so that recording again reuses their storage.
    std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(head_), ring_.end());
    head_ = size_ = 0;
    dropped_ = 0;
}

// The returned slot may still hold an old event, so the caller has to overwrite every field.
AudioEvent& AudioEventLog::push() {
    if (size_ < limit_) {
        if (size_ == ring_.size()) ring_.emplace_back();
        return ring_[size_++];
    }
    AudioEvent& oldest = ring_[head_];
    // The slot after the overwritten one is now the oldest; with 3 slots, head_ goes from 2 back
    // to 0.
    head_ = (head_ + 1) % ring_.size();
    ++dropped_;
    return oldest;
}

VoiceId NullAudioBackend::create_voice() { return voices_.create(); }

void NullAudioBackend::destroy_voice(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return;
    // Recorded before the destroy, because record reads the voice.
    if (voice->playing) record(AudioEvent::Kind::stop, v, *voice);
    voices_.destroy(v);
}

void NullAudioBackend::set_clip(VoiceId v, std::shared_ptr<const AudioClip> clip) {
    Voice* voice = find(v);
    // Setting the clip it already has leaves a playing voice undisturbed.
    if (!voice || voice->clip == clip) return;
    if (voice->playing) {
        // Must come before the clip is replaced, so that the stop event names the old clip.
        record(AudioEvent::Kind::stop, v, *voice);
        voice->playing = false;
    }
    voice->offset = 0;
    voice->clip = std::move(clip);
}

void NullAudioBackend::set_position(VoiceId v, const Vector3& p) {
    if (Voice* voice = find(v)) voice->position = p;
}
void NullAudioBackend::set_spatial(VoiceId v, bool spatial) {
    if (Voice* voice = find(v)) voice->spatial = spatial;
}
void NullAudioBackend::set_volume(VoiceId v, float volume) {
    if (Voice* voice = find(v)) voice->volume = volume;
}
void NullAudioBackend::set_distances(VoiceId v, float min_distance, float max_distance) {
    if (Voice* voice = find(v)) {
        voice->min_distance = min_distance;
        voice->max_distance = max_distance;
    }
}
void NullAudioBackend::set_looping(VoiceId v, bool loop) {
    if (Voice* voice = find(v)) voice->loop = loop;
}

void NullAudioBackend::play(VoiceId v) {
    Voice* voice = find(v);
    // A playing voice therefore has a clip, which advance relies on when it reads the length
    // unchecked.
    if (!voice || !voice->clip || voice->clip->sample_count() == 0) return;
    // A voice that was not playing starts from its current offset, so set_offset before play takes
    // effect.
    if (voice->playing) voice->offset = 0;  // a restart
    voice->playing = true;
    record(voice->one_shot ? AudioEvent::Kind::one_shot : AudioEvent::Kind::play, v, *voice);
}

void NullAudioBackend::stop(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return;
    if (voice->playing) record(AudioEvent::Kind::stop, v, *voice);
    voice->playing = false;
    // Rewinds even a voice that was not playing, discarding an offset set earlier.
    voice->offset = 0;
}

bool NullAudioBackend::is_playing(VoiceId v) const {
    const Voice* voice = find(v);
    return voice && voice->playing;
}

float NullAudioBackend::offset(VoiceId v) const {
    const Voice* voice = find(v);
    return voice ? static_cast<float>(voice->offset) : 0.0f;
}

void NullAudioBackend::set_offset(VoiceId v, float seconds) {
    Voice* voice = find(v);
    if (!voice) return;
    const double len = voice->clip ? voice->clip->length() : 0.0;
    // For a 2 s clip, 5 becomes 2 and -1 becomes 0. Without a clip the length is 0, and so is the
    // result; set_clip also resets the offset, so the clip has to be set first.
    voice->offset = std::isfinite(seconds) ? std::fmin(std::fmax(0.0, seconds), len) : 0.0;
}

void NullAudioBackend::set_listener(const Vector3& position, const Quaternion& rotation) {
    listener_position_ = position;
    listener_rotation_ = rotation;
}

// Has to come before play, which picks the event kind from this flag.
void NullAudioBackend::mark_one_shot(VoiceId v) {
    if (Voice* voice = find(v)) voice->one_shot = true;
}

void NullAudioBackend::advance(float real_seconds, uint64_t frame) {
    // A negative, infinite or NaN step counts as zero, which keeps the clock from running back or
    // turning into NaN.
    const double dt = std::isfinite(real_seconds) && real_seconds > 0 ? real_seconds : 0.0;
    time_ += dt;
    frame_ = frame;
    voices_.for_each([&](VoiceId id, Voice& v) {
        if (!v.playing) return;
        const double len = v.clip->length();
        v.offset += dt;
        if (v.offset < len) return;
        if (v.loop && len > 0) {
            // Keeps the overshoot, even across several loops: 1.9 s plus a 0.5 s step in a 2 s
            // clip gives 0.4 s. Wrapping logs no event.
            v.offset = std::fmod(v.offset, len);
        } else {
            v.playing = false;
            v.offset = 0;
            record(AudioEvent::Kind::end, id, v);
        }
    });
}

void NullAudioBackend::record(AudioEvent::Kind kind, VoiceId id, const Voice& v) {
    AudioEvent& e = events_.push();
    e.kind = kind;
    e.voice = id;
    // The name is copied, so the event stays readable after the voice lets go of the clip.
    if (v.clip) e.clip = v.clip->name;
    else e.clip.clear();
    e.position = v.position;
    e.volume = v.volume;
    e.min_distance = v.min_distance;
    e.max_distance = v.max_distance;
    e.spatial = v.spatial;
    e.loop = v.loop;
    // Gain for the listener's position at this moment, without master_gain_, unlike the
    // audible_gain method.
    e.gain = warren::audible_gain(v.volume, v.spatial, v.position, listener_position_, v.min_distance, v.max_distance);
    e.listener = listener_position_;
    e.time = time_;
    e.frame = frame_;
}

// An empty clip name matches every clip. Dropped events are gone from the log, so neither this nor
// count sees them.
std::vector<AudioEvent> NullAudioBackend::events(AudioEvent::Kind kind, std::string_view clip) const {
    std::vector<AudioEvent> out;
    for (const AudioEvent& e : events_)
        if (e.kind == kind && (clip.empty() || e.clip == clip)) out.push_back(e);
    return out;
}

size_t NullAudioBackend::count(AudioEvent::Kind kind, std::string_view clip) const {
    size_t n = 0;
    for (const AudioEvent& e : events_)
        if (e.kind == kind && (clip.empty() || e.clip == clip)) ++n;
    return n;
}

float NullAudioBackend::audible_gain(VoiceId v) const {
    const Voice* voice = find(v);
    // A stopped voice is silent whatever its volume and distance.
    if (!voice || !voice->playing) return 0.0f;
    return master_gain_ * warren::audible_gain(voice->volume, voice->spatial, voice->position, listener_position_, voice->min_distance,
                                voice->max_distance);
}

size_t NullAudioBackend::voice_count() const { return voices_.count(); }

std::string NullAudioBackend::describe() const {
    std::ostringstream os;
    if (events_.dropped()) os << "(" << events_.dropped() << " earlier events dropped)\n";
    for (const AudioEvent& e : events_)
        os << "frame " << e.frame << " " << audio_event_kind_name(e.kind) << " \"" << e.clip << "\" voice " << e.voice << " at "
           << e.position << " volume " << e.volume << " max " << e.max_distance << " gain " << e.gain << "\n";
    return os.str();
}

}  // namespace warren
