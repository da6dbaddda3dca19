#pragma once
// A sound clip: mono float samples in [-1, 1] at a sample rate. Clips are
// assets of the level ("clips" section) and are shared by every source that
// plays them; nothing changes a clip once it is loaded. A synthesised clip
// makes its samples the first time anything reads them (a sound device, a
// test): its length is known at once, and a run that plays into no device
// (headless, the tests' recording backend) never synthesises at all.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace warren {

struct ClipSynthParams;

struct AudioClip {
    static constexpr const char* asset_kind = "clips";

    std::string name;  // the asset's name, for records and messages
    int32_t sample_rate = 44100;

    const std::vector<float>& samples() const {
        fill();
        return samples_;
    }
    std::vector<float>& samples() {
        fill();
        return samples_;
    }
    // How many samples it has, without making them.
    size_t sample_count() const { return pending_ ? pending_count_ : samples_.size(); }
    // Synthesised on first read, not yet read.
    bool pending() const { return pending_ != nullptr; }
    // Seconds.
    float length() const {
        return sample_rate > 0 ? static_cast<float>(sample_count()) / static_cast<float>(sample_rate) : 0.0f;
    }
    // The clip is `params` synthesised (synthesize_clip), made when first read.
    void defer(const ClipSynthParams& params);

private:
    void fill() const {
        if (pending_) fill_pending();
    }
    void fill_pending() const;

    mutable std::vector<float> samples_;
    mutable std::shared_ptr<const ClipSynthParams> pending_;
    size_t pending_count_ = 0;
};

// Builds a clip from its description in a level's "clips" section:
//   {"synth": "rifle_shot", "seed": 7, "length": 0.8, "volume": 0.9}
// (see clip_synth.h for the kinds and their parameters). On a bad description
// it returns nullptr and, when `error` is given, one message saying which
// parameter is wrong and what was expected; `at` then gets the JSON pointer
// of that parameter inside the description ("/length"), or "" for the whole.
// The clip's name is left for the caller (the asset's name).
std::shared_ptr<AudioClip> load_clip(const nlohmann::json& description, std::string* error, std::string* at = nullptr);

// Writes a 16-bit mono WAV file, for listening to a clip while tuning it.
bool write_wav(const AudioClip& clip, const std::string& path, std::string* error = nullptr);

}  // namespace warren
