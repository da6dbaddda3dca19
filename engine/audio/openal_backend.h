#pragma once
// Sound on a real device through OpenAL Soft. Sources fall off linearly and
// clamped (AL_LINEAR_DISTANCE_CLAMPED, rolloff 1), so a voice is silent
// beyond its maximum distance. Device voices are taken only while a voice
// plays and handed back when it stops, so that many quiet sources (pooled
// effects, sound carriers) do not use up the device's channels.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/said_once.h"

namespace warren {

class OpenALBackend final : public AudioBackend {
public:
    // Opens the default device (one per process, shared by every scene); on
    // failure returns nullptr and says why. A failure is remembered, so later
    // scenes do not try again.
    static std::unique_ptr<OpenALBackend> open(std::string* why);
    ~OpenALBackend() override;

    const char* name() const override { return "openal"; }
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
    void set_master_gain(float gain) override;
    void advance(float real_seconds, uint64_t frame) override;

    struct Device;

private:
    explicit OpenALBackend(std::shared_ptr<Device> device);

    struct Voice {
        unsigned source = 0;  // a device source while playing, else 0
        std::shared_ptr<const AudioClip> clip;
        Vector3 position;
        bool spatial = true;
        bool loop = false;
        float volume = 1, min_distance = 1, max_distance = 500;
        float pending_offset = 0;  // where the next play starts
    };
    struct Buffer {
        const AudioClip* key = nullptr;
        std::weak_ptr<const AudioClip> clip;
        unsigned buffer = 0;
    };
    Voice* find(VoiceId v) { return voices_.find(v); }
    const Voice* find(VoiceId v) const { return voices_.find(v); }
    unsigned buffer_for(const std::shared_ptr<const AudioClip>& clip);
    void apply(const Voice& v);  // pushes every setting to its device source
    void release_source(Voice& v);

    std::shared_ptr<Device> device_;
    VoiceSlots<Voice> voices_;
    std::vector<unsigned> spare_sources_;
    std::vector<Buffer> buffers_;
    SaidOnce said_;
};

}  // namespace warren
