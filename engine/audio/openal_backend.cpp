/*
 * Plays voices through OpenAL while holding a device source only for those that sound. Setters
 * store their values in the voice and pass them on if it has a source; play() finds or uploads the
 * clip's buffer, attaches a source and pushes the stored settings. Sources come back through
 * release_source() on stop, clip change or destruction, and through advance() once a clip runs
 * out, so advance() has to run regularly. Backends share one device and context, while buffers and
 * spare sources belong to each backend.
 */
#include "engine/audio/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"

namespace warren {

namespace {

// The sound libraries print their own complaints (a missing sound card gives
// a dozen lines); while the device opens those go nowhere, and we say once,
// in our own words, what happened.
class QuietStderr {
public:
    // Works on descriptor 2 itself, so output written by C libraries is caught too. If the
    // duplicate fails, stderr is left as it is and the destructor has nothing to restore.
    QuietStderr() {
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// Our world is left-handed (Z forward); OpenAL's is right-handed. Mirroring Z
// keeps left on the left.
void al_vector(const Vector3& v, ALfloat out[3]) {
    // For example (1, 2, 3) becomes (1, 2, -3).
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

}  // namespace

// Owns the device and its context. The context must stop being current before it is destroyed, and
// must be gone before the device closes. Either handle may be null, so a half-finished open cleans
// up here too.
struct OpenALBackend::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ~Device() {
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }
};

namespace {
// Weak, so the last backend to go closes the device and a later open() starts afresh. The failure
// flag is never reset.
std::weak_ptr<OpenALBackend::Device> g_device;
bool g_failed = false;
std::string g_failure;
}  // namespace

std::unique_ptr<OpenALBackend> OpenALBackend::open(std::string* why) {
    std::shared_ptr<Device> dev = g_device.lock();
    if (!dev) {
        if (g_failed) {
            if (why) *why = g_failure;
            return nullptr;
        }
        auto fresh = std::make_shared<Device>();
        {
            QuietStderr quiet;
            fresh->device = alcOpenDevice(nullptr);
            if (fresh->device) fresh->context = alcCreateContext(fresh->device, nullptr);
        }
        // On failure `fresh` is the only owner, so returning closes whatever did open.
        if (!fresh->device || !fresh->context || !alcMakeContextCurrent(fresh->context)) {
            g_failed = true;
            g_failure = !fresh->device ? "no sound device could be opened" : "the sound device refused a context";
            if (why) *why = g_failure;
            return nullptr;
        }
        // The distance model is state of the current context, so it is set once here, after the
        // context is made current.
        alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
        g_device = fresh;
        dev = fresh;
    }
    return std::unique_ptr<OpenALBackend>(new OpenALBackend(std::move(dev)));
}

OpenALBackend::OpenALBackend(std::shared_ptr<Device> device) : device_(std::move(device)) {}

OpenALBackend::~OpenALBackend() {
    // Sources go first: OpenAL refuses to delete a buffer still attached to one. device_ is
    // released only after this body, so the context still exists for these calls.
    voices_.for_each([this](VoiceId, Voice& v) { release_source(v); });
    if (!spare_sources_.empty()) alDeleteSources(static_cast<ALsizei>(spare_sources_.size()), spare_sources_.data());
    for (const Buffer& b : buffers_) alDeleteBuffers(1, &b.buffer);
    alGetError();
}

VoiceId OpenALBackend::create_voice() { return voices_.create(); }

void OpenALBackend::destroy_voice(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return;
    release_source(*voice);
    voices_.destroy(v);
}

// Detaching the buffer lets it be deleted later; the source itself is kept for the next play().
// Does nothing for a voice without a source.
void OpenALBackend::release_source(Voice& v) {
    if (!v.source) return;
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    spare_sources_.push_back(v.source);
    v.source = 0;
}

// Returns the clip's buffer, uploading it on first use, or 0 if the device refuses it. Expired
// entries are dropped before the search because a new clip may have the address of a dead one, and
// the key is only that address.
unsigned OpenALBackend::buffer_for(const std::shared_ptr<const AudioClip>& clip) {
    // Buffers of clips that nobody holds any more are freed; no source can
    // be using them, since a voice keeps its clip alive.
    for (size_t i = 0; i < buffers_.size();) {
        if (buffers_[i].clip.expired()) {
            alDeleteBuffers(1, &buffers_[i].buffer);
            // The last entry moves into the gap, so `i` stays put to check it next.
            buffers_[i] = buffers_.back();
            buffers_.pop_back();
        } else {
            ++i;
        }
    }
    for (const Buffer& b : buffers_)
        if (b.key == clip.get()) return b.buffer;
    const std::vector<float>& samples = clip->samples();
    // Converts to 16 bits: 0.5 gives 16383.5, rounded to 16384, and 2.0 is clamped to 32767.
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    ALuint buf = 0;
    // Clears any older error, so the check below speaks only for this upload.
    alGetError();
    alGenBuffers(1, &buf);
    alBufferData(buf, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->sample_rate);
    if (alGetError() != AL_NO_ERROR) {
        Log::warning(str("audio: the sound device refused clip \"", clip->name, "\""));
        if (buf) alDeleteBuffers(1, &buf);
        return 0;
    }
    buffers_.push_back(Buffer{clip.get(), clip, buf});
    return buf;
}

// A voice that is not spatial sits at the listener with no rolloff, so distance never changes it.
// A spatial one fades linearly: with reference distance 10 and maximum 110, at 60 it has half its
// gain. A maximum of zero, below zero or NaN silences it, and the distances are then not sent.
void OpenALBackend::apply(const Voice& v) {
    const ALuint s = v.source;
    ALfloat p[3];
    al_vector(v.spatial ? v.position : Vector3::zero(), p);
    alSourcei(s, AL_SOURCE_RELATIVE, v.spatial ? AL_FALSE : AL_TRUE);
    alSourcefv(s, AL_POSITION, p);
    const bool silent = v.spatial && !(v.max_distance > 0);
    alSourcef(s, AL_GAIN, silent ? 0.0f : mathf::clamp01(std::isfinite(v.volume) ? v.volume : 0.0f));
    if (v.max_distance > 0) {
        alSourcef(s, AL_REFERENCE_DISTANCE, effective_min_distance(v.min_distance, v.max_distance));
        alSourcef(s, AL_MAX_DISTANCE, v.max_distance);
    }
    alSourcef(s, AL_ROLLOFF_FACTOR, v.spatial ? 1.0f : 0.0f);
    alSourcei(s, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
}

void OpenALBackend::set_clip(VoiceId v, std::shared_ptr<const AudioClip> clip) {
    Voice* voice = find(v);
    // Setting the same clip again leaves playback running. Otherwise the source lets go of the
    // buffer before the old clip is released, which keeps buffer_for() free to delete it.
    if (!voice || voice->clip == clip) return;
    release_source(*voice);
    voice->clip = std::move(clip);
    voice->pending_offset = 0;
}

void OpenALBackend::set_position(VoiceId v, const Vector3& p) {
    Voice* voice = find(v);
    if (!voice) return;
    voice->position = p;
    if (voice->source && voice->spatial) {
        ALfloat a[3];
        al_vector(p, a);
        alSourcefv(voice->source, AL_POSITION, a);
    }
}

void OpenALBackend::set_spatial(VoiceId v, bool spatial) {
    Voice* voice = find(v);
    if (!voice || voice->spatial == spatial) return;
    voice->spatial = spatial;
    if (voice->source) apply(*voice);
}

void OpenALBackend::set_volume(VoiceId v, float volume) {
    Voice* voice = find(v);
    if (!voice) return;
    voice->volume = volume;
    if (voice->source) apply(*voice);
}

void OpenALBackend::set_distances(VoiceId v, float min_distance, float max_distance) {
    Voice* voice = find(v);
    if (!voice) return;
    voice->min_distance = min_distance;
    voice->max_distance = max_distance;
    if (voice->source) apply(*voice);
}

void OpenALBackend::set_looping(VoiceId v, bool loop) {
    Voice* voice = find(v);
    if (!voice) return;
    voice->loop = loop;
    if (voice->source) alSourcei(voice->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Does nothing without a clip that has samples. If no buffer or source can be had, the voice stays
// silent and keeps its pending offset.
void OpenALBackend::play(VoiceId v) {
    Voice* voice = find(v);
    if (!voice || !voice->clip || voice->clip->sample_count() == 0) return;
    if (!voice->source) {
        const ALuint buf = buffer_for(voice->clip);
        if (!buf) return;
        ALuint s = 0;
        if (!spare_sources_.empty()) {
            s = spare_sources_.back();
            spare_sources_.pop_back();
        } else {
            alGetError();
            alGenSources(1, &s);
            if (alGetError() != AL_NO_ERROR) {
                said_.warn("no free channel", "audio: the sound device has no free channel; some sounds are dropped");
                return;
            }
        }
        voice->source = s;
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buf));
        // A reused source still carries its last voice's settings, so all of them are pushed.
        apply(*voice);
    }
    alSourcePlay(voice->source);  // restarts a playing source from the beginning
    // Must follow the play call, which would rewind a playing source to 0.
    if (voice->pending_offset > 0) alSourcef(voice->source, AL_SEC_OFFSET, voice->pending_offset);
    voice->pending_offset = 0;
}

void OpenALBackend::stop(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return;
    release_source(*voice);
    voice->pending_offset = 0;
}

// Asks the device, so a clip that ran out counts as stopped even before advance() takes its
// source.
bool OpenALBackend::is_playing(VoiceId v) const {
    const Voice* voice = find(v);
    if (!voice || !voice->source) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

float OpenALBackend::offset(VoiceId v) const {
    const Voice* voice = find(v);
    if (!voice) return 0.0f;
    if (!is_playing(v)) return voice->pending_offset;
    ALfloat s = 0;
    alGetSourcef(voice->source, AL_SEC_OFFSET, &s);
    return s;
}

void OpenALBackend::set_offset(VoiceId v, float seconds) {
    Voice* voice = find(v);
    if (!voice) return;
    // Without a clip the length is 0 and so is the offset; set_clip() also resets it, so set the
    // clip first.
    const float len = voice->clip ? voice->clip->length() : 0.0f;
    const float s = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, len) : 0.0f;
    if (is_playing(v)) alSourcef(voice->source, AL_SEC_OFFSET, s);
    else voice->pending_offset = s;
}

void OpenALBackend::set_listener(const Vector3& position, const Quaternion& rotation) {
    ALfloat p[3], at[3], up[3];
    al_vector(position, p);
    al_vector(rotation * Vector3::forward(), at);
    al_vector(rotation * Vector3::up(), up);
    // OpenAL wants the forward vector, then up. With no rotation, forward (0, 0, 1) is sent as (0,
    // 0, -1).
    const ALfloat orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALBackend::set_master_gain(float gain) { alListenerf(AL_GAIN, mathf::clamp01(std::isfinite(gain) ? gain : 0.0f)); }

void OpenALBackend::advance(float, uint64_t) {
    // Voices that ran out give their device source back.
    voices_.for_each([this](VoiceId, Voice& v) {
        if (!v.source) return;
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        // Looping voices stay in the playing state, so they keep their source until stopped.
        if (state != AL_PLAYING && state != AL_PAUSED) release_source(v);
    });
}

}  // namespace warren
