/*
 * Runs a scene's sound on one backend, chosen in the constructor and kept for the system's life.
 * Sources register once they hold a voice and are synced in render. One-shots use voices that this
 * class owns, from play_one_shot until end_frame finds them no longer playing or the destructor
 * runs. Who hears is worked out anew by listener_object whenever the pose is pushed, in render and
 * as sounds start.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/audio/openal_backend.h"
#include "engine/core/log.h"
#include "engine/core/said_once.h"

namespace warren {

namespace {
bool g_force_null = false;
SaidOnce g_said;  // the missing device is said once a run, not with every level
}  // namespace

void AudioSystem::force_null_backend(bool on) { g_force_null = on; }
bool AudioSystem::null_backend_forced() { return g_force_null; }

AudioSystem::AudioSystem(Scene& scene) : scene_(scene) {
    if (!g_force_null) {
        std::string why;
        backend_ = OpenALBackend::open(&why);
        if (!backend_ && g_said.first("no device")) Log::info(str("audio: ", why, "; sounds are recorded, not played"));
    }
    if (!backend_) {
        auto null = std::make_unique<NullAudioBackend>();
        // A second, non-owning pointer to the object backend_ holds. It stays null with a device,
        // which is how recorder() tells the two apart.
        null_ = null.get();
        backend_ = std::move(null);
    }
    backend_->advance(0.0f, scene_.frame_count());
}

AudioSystem::~AudioSystem() {
    for (VoiceId v : one_shots_) backend_->destroy_voice(v);
}

std::shared_ptr<const AudioClip> AudioSystem::clip_of(const Asset<AudioClip>& asset) {
    AudioClip* c = asset.get();
    if (!c) return nullptr;
    // The clip is shared, so the first asset an unnamed clip is reached through names it for all
    // its users.
    if (c->name.empty()) c->name = asset.name;
    return std::static_pointer_cast<const AudioClip>(std::static_pointer_cast<AudioClip>(asset.ptr));
}

void AudioSystem::play_one_shot(const Asset<AudioClip>& clip, const Vector3& position, float volume, float max_distance) {
    std::shared_ptr<const AudioClip> c = clip_of(clip);
    if (!c) return;
    if (!position.is_finite() || !std::isfinite(volume) || !std::isfinite(max_distance)) {
        Log::warning(str("audio: one-shot \"", c->name, "\" at ", position, " with volume ", volume,
                         " and max distance ", max_distance, " is not a number; not played"));
        return;
    }
    const VoiceId v = backend_->create_voice();
    if (!v) return;
    backend_->mark_one_shot(v);
    backend_->set_clip(v, std::move(c));
    backend_->set_position(v, position);
    backend_->set_spatial(v, true);
    backend_->set_volume(v, volume);
    backend_->set_distances(v, k_one_shot_min_distance, max_distance);
    backend_->set_looping(v, false);
    refresh_listener();
    backend_->play(v);
    one_shots_.push_back(v);
}

GameObject* AudioSystem::listener_object() {
    while (!listeners_.empty()) {
        AudioListener* l = listeners_.back().get();
        if (l && l->is_active_and_enabled()) return &l->game_object();
        // A popped entry returns only through add_listener. With A enabled and then B, an inactive
        // B is dropped and A is the one that hears.
        listeners_.pop_back();
    }
    GameObject* cam = camera_.get();
    return cam && cam->active_in_hierarchy() && !cam->is_destroying() ? cam : nullptr;
}

void AudioSystem::set_master_volume(float volume) {
    master_volume_ = std::isfinite(volume) ? mathf::clamp01(volume) : 1.0f;
    // While muted, the new volume is only stored; set_muted(false) sends it.
    backend_->set_master_gain(muted_ ? 0.0f : master_volume_);
}

void AudioSystem::set_muted(bool muted) {
    muted_ = muted;
    backend_->set_master_gain(muted_ ? 0.0f : master_volume_);
}

void AudioSystem::refresh_listener() {
    if (GameObject* o = listener_object()) {
        const Vector3 p = o->transform().position();
        if (p.is_finite()) {
            listener_position_ = p;
            listener_rotation_ = o->transform().rotation();
        }
    }
    // With nobody to hear, or a listener at a non-finite position, the previous pose is sent
    // again.
    backend_->set_listener(listener_position_, listener_rotation_);
}

void AudioSystem::add_source(AudioSource& s) { sources_.push_back(Ref<AudioSource>(&s)); }

void AudioSystem::add_listener(AudioListener& l) {
    Ref<AudioListener> r(&l);
    // Erasing first prevents duplicates and moves a known listener to the end, where it wins: [A,
    // B] plus A gives [B, A].
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), r), listeners_.end());
    listeners_.push_back(r);
}

void AudioSystem::remove_listener(AudioListener& l) {
    Ref<AudioListener> r(&l);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), r), listeners_.end());
}

void AudioSystem::begin_frame(Scene& scene) { backend_->advance(scene.time().unscaled_delta(), scene.frame_count()); }

void AudioSystem::render(Scene& scene) {
    // The scene is not walked while a listener or the remembered camera serves. After a failed
    // walk at frame 100, the next comes no earlier than frame 130.
    if (!listener_object() && scene.frame_count() >= next_camera_search_) {
        camera_ = Ref<GameObject>(scene.find_with_tag("MainCamera"));
        // A scene without ears is walked again only now and then.
        if (!camera_) next_camera_search_ = scene.frame_count() + 30;
    }
    refresh_listener();
    // Sources that lost their voice (destroyed) drop off; the rest follow
    // their objects.
    size_t keep = 0;
    // keep never passes i, so entries only overwrite ones already read: [A, destroyed, C] becomes
    // [A, C], in the same order.
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].get();
        if (!s || !s->voice()) continue;
        s->sync(*backend_);
        sources_[keep++] = sources_[i];
    }
    sources_.resize(keep);
}

void AudioSystem::end_frame(Scene&) {
    size_t keep = 0;
    // One-shots are set not to loop, so one that is no longer playing has finished and its voice
    // can go back.
    for (VoiceId v : one_shots_) {
        if (backend_->is_playing(v)) one_shots_[keep++] = v;
        else backend_->destroy_voice(v);
    }
    one_shots_.resize(keep);
}

}  // namespace warren
