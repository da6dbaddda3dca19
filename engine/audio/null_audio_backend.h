#pragma once
// The backend used when there is no sound device, in headless runs and in
// tests. It plays nothing but keeps time like a device (a voice's offset
// advances with the real frame time; a clip that is not looping ends), so
// that is_playing() and time() behave as they do with sound, and it records
// every play, stop, end and one-shot for tests to read. The record keeps the
// most recent events (4096 unless set) and counts the ones it let go, so a
// long headless run does not grow without end.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace warren {

struct AudioEvent {
    enum class Kind : uint8_t {
        play,      // a source started (or restarted)
        one_shot,  // a one-shot started at a point
        stop,      // stopped while playing: by stop(), a new clip, disabling or destroying its source
        end,       // a clip that is not looping ran out
    };
    Kind kind = Kind::play;
    VoiceId voice = 0;
    std::string clip;  // the clip's name; empty when it has none
    Vector3 position;  // world position of the voice
    float volume = 0;  // as asked (the game may ask for more than full scale)
    float min_distance = 0, max_distance = 0;
    bool spatial = true;
    bool loop = false;
    // What the listener hears at that moment, 0 to 1: 0 beyond max distance.
    float gain = 0;
    Vector3 listener;
    double time = 0;  // seconds of playback clock (real time since the backend began)
    uint64_t frame = 0;
};
const char* audio_event_kind_name(AudioEvent::Kind k);

// The most recent events, oldest first. Once `limit` are held, each new one
// takes the place of the oldest, which is counted in dropped(). Its storage
// stops growing at the limit and is reused from then on.
class AudioEventLog {
public:
    static constexpr size_t k_default_limit = 4096;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AudioEvent;
        using difference_type = std::ptrdiff_t;
        using pointer = const AudioEvent*;
        using reference = const AudioEvent&;
        iterator() = default;
        iterator(const AudioEventLog* log, size_t i) : log_(log), i_(i) {}
        reference operator*() const { return (*log_)[i_]; }
        pointer operator->() const { return &(*log_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

    private:
        const AudioEventLog* log_ = nullptr;
        size_t i_ = 0;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // 0 is the oldest event kept.
    const AudioEvent& operator[](size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    const AudioEvent& front() const { return (*this)[0]; }
    const AudioEvent& back() const { return (*this)[size_ - 1]; }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size_}; }

    // Events let go to stay within the limit since the last clear().
    uint64_t dropped() const { return dropped_; }
    size_t limit() const { return limit_; }
    // At least 1; a lower limit lets the oldest events go now.
    void set_limit(size_t limit);
    void clear();
    // The place of a new event, as the newest: the oldest event's when full.
    // The caller sets every field.
    AudioEvent& push();

private:
    std::vector<AudioEvent> ring_;  // not yet full: in order from 0 (head_ is 0)
    size_t head_ = 0, size_ = 0;
    size_t limit_ = k_default_limit;
    uint64_t dropped_ = 0;
};

class NullAudioBackend final : public AudioBackend {
public:
    const char* name() const override { return "null"; }

    VoiceId create_voice() override;
    void destroy_voice(VoiceId v) override;
    void set_clip(VoiceId v, std::shared_ptr<const AudioClip> clip) override;
    void set_position(VoiceId v, const Vector3& p) override;
    void set_spatial(VoiceId v, bool spatial) override;
    void set_volume(VoiceId v, float volume) override;
    void set_distances(VoiceId v, float min_distance, float max_distance) override;
    void set_looping(VoiceId v, bool loop) override;
    void play(VoiceId v) override;
    void stop(VoiceId v) override;
    bool is_playing(VoiceId v) const override;
    float offset(VoiceId v) const override;
    void set_offset(VoiceId v, float seconds) override;
    void set_listener(const Vector3& position, const Quaternion& rotation) override;
    void set_master_gain(float gain) override { master_gain_ = gain; }
    void advance(float real_seconds, uint64_t frame) override;
    void mark_one_shot(VoiceId v) override;

    // ---- for tests -------------------------------------------------------------
    // The most recent events (see AudioEventLog), oldest first.
    const AudioEventLog& events() const { return events_; }
    std::vector<AudioEvent> events(AudioEvent::Kind kind, std::string_view clip = {}) const;
    // Of the events kept.
    size_t count(AudioEvent::Kind kind, std::string_view clip = {}) const;
    void clear_events() { events_.clear(); }
    uint64_t dropped_events() const { return events_.dropped(); }
    void set_event_limit(size_t limit) { events_.set_limit(limit); }
    // What the listener hears of a voice now (0 when it is not playing).
    float audible_gain(VoiceId v) const;
    const Vector3& listener_position() const { return listener_position_; }
    float master_gain() const { return master_gain_; }
    const Quaternion& listener_rotation() const { return listener_rotation_; }
    size_t voice_count() const;
    double time() const { return time_; }
    // One line per event, for failure messages.
    std::string describe() const;

private:
    float master_gain_ = 1;
    struct Voice {
        bool playing = false;
        bool spatial = true;
        bool loop = false;
        bool one_shot = false;
        std::shared_ptr<const AudioClip> clip;
        Vector3 position;
        float volume = 1, min_distance = 1, max_distance = 500;
        double offset = 0;
    };
    Voice* find(VoiceId v) { return voices_.find(v); }
    const Voice* find(VoiceId v) const { return voices_.find(v); }
    void record(AudioEvent::Kind kind, VoiceId id, const Voice& v);

    VoiceSlots<Voice> voices_;
    AudioEventLog events_;
    Vector3 listener_position_;
    Quaternion listener_rotation_;
    double time_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace warren
