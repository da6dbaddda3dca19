#pragma once
// The scene's audio: one per scene, `scene.service<AudioSystem>()`. It owns
// the backend (OpenAL when a sound device opens, the null backend otherwise
// or when forced), the one-shot voices and the listener.
//
// Per frame: begin_frame advances the backend's clock by the real frame time
// (sounds play in real time, whatever the game's time scale); render pushes
// the listener pose and the positions of playing sources; end_frame frees
// one-shots that have finished.
//
// The listener is the most recently enabled AudioListener; without one, the
// active object tagged "MainCamera"; without that, the world origin.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/ref.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

class AudioSource;
class AudioListener;
class NullAudioBackend;

class AudioSystem final : public SceneSystem {
public:
    explicit AudioSystem(Scene& scene);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Every AudioSystem made while this is on uses the null backend, without
    // trying a device: for --headless runs and tests. Process-wide.
    static void force_null_backend(bool on);
    static bool null_backend_forced();

    AudioBackend& backend() { return *backend_; }
    // The null backend's records, or nullptr when a device plays the sound.
    NullAudioBackend* recorder() const { return null_; }

    // Plays `clip` once at a world point; the voice frees itself when done.
    // An empty clip is ignored.
    static constexpr float k_one_shot_min_distance = 1.0f;
    static constexpr float k_one_shot_max_distance = 100.0f;
    void play_one_shot(const Asset<AudioClip>& clip, const Vector3& position, float volume,
                       float max_distance = k_one_shot_max_distance);
    size_t one_shots_playing() const { return one_shots_.size(); }

    // What the player hears of everything: the settings' master volume
    // (0..1) times nothing while muted (a hidden page). The listener's gain.
    void set_master_volume(float volume);
    float master_volume() const { return master_volume_; }
    void set_muted(bool muted);
    bool muted() const { return muted_; }

    // The listener's pose as last pushed, and a push of the current one (a
    // source calls this as it starts, so that what is heard is up to date).
    const Vector3& listener_position() const { return listener_position_; }
    void refresh_listener();

    // The scene order: after the systems that move things.
    int order() const override { return 100; }
    void begin_frame(Scene&) override;
    void render(Scene&) override;
    void end_frame(Scene&) override;

    // Bookkeeping of the components (they call these).
    void add_source(AudioSource& s);
    void add_listener(AudioListener& l);
    void remove_listener(AudioListener& l);
    // A clip's name for records, taken from its asset when it has none.
    static std::shared_ptr<const AudioClip> clip_of(const Asset<AudioClip>& asset);

private:
    GameObject* listener_object();

    Scene& scene_;
    std::unique_ptr<AudioBackend> backend_;
    NullAudioBackend* null_ = nullptr;
    std::vector<Ref<AudioSource>> sources_;  // those holding a voice
    std::vector<Ref<AudioListener>> listeners_;
    float master_volume_ = 1;
    bool muted_ = false;
    Ref<GameObject> camera_;  // the "MainCamera" fallback, looked up in render
    uint64_t next_camera_search_ = 0;
    std::vector<VoiceId> one_shots_;
    Vector3 listener_position_;
    Quaternion listener_rotation_;
};

}  // namespace warren
