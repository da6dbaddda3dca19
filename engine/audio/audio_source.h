#pragma once
// A sound on a scene object. Set the fields, then play(); the sound follows
// the object while it plays. Fields changed while playing take effect by the
// end of the frame (a new clip stops the old one). Disabling the component or
// its object stops it.
//
//   auto* src = carrier.get_component<AudioSource>();
//   src->clip = shoot_sound;
//   src->max_distance = 100;
//   src->play();
//
// Loudness: volume is clamped to [0, 1] (full scale is 1); a spatial source
// plays at full volume within min_distance, fades linearly and is silent at
// and beyond max_distance (metres).

#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class AudioSource : public Component {
    WARREN_COMPONENT(AudioSource)
public:
    Asset<AudioClip> clip;
    float volume = 1.0f;
    float min_distance = 1.0f;
    float max_distance = 500.0f;
    bool loop = false;
    // Plays each time the source becomes active.
    bool play_on_awake = false;
    // False: heard at its volume wherever the listener is (menus, the player's own sounds).
    bool spatial = true;

    // Starts the clip (from the time set while stopped, else from 0); a source
    // already playing starts again. Without a clip, or while the source is
    // inactive, nothing plays.
    void play();
    // Stops and rewinds to 0.
    void stop();
    bool is_playing() const;
    // Seconds into the clip. Set while playing it seeks; set while stopped it
    // is where the next play() starts. Kept within the clip's length.
    float time() const;
    void set_time(float seconds);
    // Takes the clip (stopping what was playing).
    void set_clip(const Asset<AudioClip>& c);

    // A sound that plays once at a world point and cleans up after itself.
    static void play_clip_at_point(Scene& scene, const Asset<AudioClip>& clip, const Vector3& position, float volume = 1.0f);

    // The backend voice, 0 until the source is first used.
    VoiceId voice() const { return voice_; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    // Called by the audio system each frame while the source has a voice:
    // follows the object and takes changed fields.
    void sync(AudioBackend& backend);

private:
    AudioBackend* backend() const;
    bool ensure_voice();
    void push(AudioBackend& b, bool force);

    VoiceId voice_ = 0;
    // What the backend was last told, so a frame sends only changes.
    const void* sent_clip_ = nullptr;
    float sent_volume_ = -1, sent_min_ = -1, sent_max_ = -1;
    bool sent_loop_ = false, sent_spatial_ = true, sent_any_ = false;
    // For state dumps: as of the last frame's end.
    bool playing_seen_ = false;
    float time_seen_ = 0;
};

}  // namespace warren
