#pragma once
// What the audio system asks of a sound device. A voice is one playing
// channel (an AudioSource or a one-shot); the system owns its settings and
// pushes them here. Two backends: OpenAL on a real device, and the null
// backend that plays nothing and records what it was asked (tests, CI,
// headless runs).
//
// Playback rules, the same in both:
//   play      starts at the offset set while stopped (else 0); restarts a voice
//             that is already playing
//   stop      stops and rewinds to 0
//   offset    seconds into the clip; setting it while playing seeks, while
//             stopped it is where the next play starts
//   the end   a voice that is not looping stops by itself at the end of its
//             clip and rewinds to 0; a looping one wraps round
//   set_clip  stops a playing voice first
//
// Loudness: gain = clamp(volume, 0, 1), and for a spatial voice times the
// linear distance fall-off below, which is 1 up to min_distance and reaches
// 0 at max_distance: beyond its maximum distance a voice is silent.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace warren {

struct AudioClip;

using VoiceId = uint32_t;  // 0 is no voice

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;

    virtual VoiceId create_voice() = 0;
    // Stops it (if playing) and frees it; unknown ids are ignored.
    virtual void destroy_voice(VoiceId v) = 0;

    virtual void set_clip(VoiceId v, std::shared_ptr<const AudioClip> clip) = 0;
    virtual void set_position(VoiceId v, const Vector3& world_position) = 0;
    // A voice that is not spatial plays at its volume wherever the listener is.
    virtual void set_spatial(VoiceId v, bool spatial) = 0;
    virtual void set_volume(VoiceId v, float volume) = 0;
    virtual void set_distances(VoiceId v, float min_distance, float max_distance) = 0;
    virtual void set_looping(VoiceId v, bool loop) = 0;

    virtual void play(VoiceId v) = 0;
    virtual void stop(VoiceId v) = 0;
    virtual bool is_playing(VoiceId v) const = 0;
    virtual float offset(VoiceId v) const = 0;
    virtual void set_offset(VoiceId v, float seconds) = 0;

    virtual void set_listener(const Vector3& position, const Quaternion& rotation) = 0;
    // The gain of everything heard, 0..1.
    virtual void set_master_gain(float gain) {}

    // Called at the start of every frame with the real time since the last one
    // (a device keeps its own time; the null backend advances by this).
    virtual void advance(float real_seconds, uint64_t frame) {}
    // A one-shot is a voice like any other; this only marks it in records.
    virtual void mark_one_shot(VoiceId v) {}
};

// A backend's voices by id: id - 1 is the slot, and a freed slot is handed
// out again (last freed first), so ids stay small and storage stops growing
// once the most voices ever alive at once have been made. V is the backend's
// own per-voice record; a new or freed slot holds V{}.
template <class V>
class VoiceSlots {
public:
    // Room for a busy scene's voices from the start, so the first blast's
    // sounds take no memory in the frame they play.
    static constexpr size_t k_reserved = 64;
    VoiceSlots() {
        slots_.reserve(k_reserved);
        free_.reserve(k_reserved);
    }
    VoiceId create() {
        VoiceId id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
        } else {
            slots_.emplace_back();
            id = static_cast<VoiceId>(slots_.size());
        }
        slots_[id - 1].used = true;
        return id;
    }
    // Frees the slot (its record is reset); false for an unknown id.
    bool destroy(VoiceId id) {
        if (!find(id)) return false;
        slots_[id - 1] = Slot{};
        free_.push_back(id);
        return true;
    }
    V* find(VoiceId id) {
        if (id == 0 || id > slots_.size() || !slots_[id - 1].used) return nullptr;
        return &slots_[id - 1].voice;
    }
    const V* find(VoiceId id) const { return const_cast<VoiceSlots*>(this)->find(id); }
    size_t count() const { return slots_.size() - free_.size(); }
    // f(id, voice) for every voice alive, by id.
    template <class F>
    void for_each(F&& f) {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].used) f(static_cast<VoiceId>(i + 1), slots_[i].voice);
    }

private:
    struct Slot {
        bool used = false;
        V voice{};
    };
    std::vector<Slot> slots_;
    std::vector<VoiceId> free_;
};

// The distance up to which a spatial voice plays at full volume: min_distance,
// kept a little short of max_distance so that the fall-off is never empty.
inline float effective_min_distance(float min_distance, float max_distance) {
    return mathf::clamp(std::isfinite(min_distance) ? min_distance : 0.0f, 0.0f, 0.99f * max_distance);
}

// The distance fall-off of a spatial voice: 1 up to min_distance, falling in
// a straight line to 0 at max_distance and staying 0 beyond it. A maximum
// distance of 0 or less (or not a number) silences the voice.
inline float distance_attenuation(float distance, float min_distance, float max_distance) {
    if (!(max_distance > 0) || !std::isfinite(distance)) return 0.0f;
    const float lo = effective_min_distance(min_distance, max_distance);
    if (distance <= lo) return 1.0f;
    if (distance >= max_distance) return 0.0f;
    return 1.0f - (distance - lo) / (max_distance - lo);
}

// What a listener at `listener` hears of a voice, 0 (silent) to 1.
inline float audible_gain(float volume, bool spatial, const Vector3& source, const Vector3& listener, float min_distance,
                          float max_distance) {
    const float v = mathf::clamp01(std::isfinite(volume) ? volume : 0.0f);
    if (!spatial) return v;
    return v * distance_attenuation(Vector3::distance(source, listener), min_distance, max_distance);
}

}  // namespace warren
