#pragma once
// Sound clips made at load time from a few parameters, so the game ships no
// sample files. Every clip is built from seeded noise, filters, envelopes and
// damped or swept tones; the same parameters give the same samples.
//
// Parameters (all but "synth" optional):
//   synth        the kind, one of synth_kind_names()
//   seed         integer >= 0; varies the noise and the small random timings
//   length       seconds, (0, 30]; each kind has its own default
//   volume       peak level in (0, 1] (default 0.9): the clip is normalised to it
//   pitch        multiplier in [0.25, 4] of every frequency (default 1)
//   sample_rate  samples per second, 8000..96000 (default 44100)
//   steps        footsteps only: steps in one loop, 1..16 (default 2)
//   calls        bunny_call only: chirps in one call, 1..8 (default 2)
//   empty        reload only: true adds the bolt pull and release of a reload
//                from an empty magazine (default false)
//   pops         fire_crackle only: pops a second on average, (0, 200]
//                (default 12)
// The footstep kinds and fire_crackle are loops: the last sample runs on into
// the first.
//
// The impact kinds are what a hit sounds like on each surface: impact_stone
// (a short bright crack and a gritty tail), impact_dirt (a dull thud),
// impact_wood (a knock with a resonant body), impact_flesh (a wet low thump),
// ricochet (a metallic strike and a whine sweeping down), glass_shards (many
// short high tinkles); explosion is a loud low boom with a long rumbling tail.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace warren {

enum class SynthKind : uint8_t {
    footstep_walk, footstep_run, footstep_side, footstep_crouch,
    rifle_shot, pistol_shot, suppressed_shot, reload,
    axe_swing, bunny_call, explosion, glass_break, wood_break, pickup_click,
    impact_stone, impact_dirt, impact_wood, impact_flesh, ricochet, glass_shards, fire_crackle,
};

// The kinds' names as written in level data, in enum order.
const std::vector<std::string>& synth_kind_names();
// Seconds a clip of that kind lasts when no length is given.
float default_clip_length(SynthKind kind, bool empty_reload = false);
bool synth_kind_loops(SynthKind kind);
bool synth_kind_is_footstep(SynthKind kind);

struct ClipSynthParams {
    SynthKind kind = SynthKind::pickup_click;
    uint32_t seed = 1;
    float length = 0;  // seconds; 0 means the kind's default
    float volume = 0.9f;
    float pitch = 1.0f;
    int32_t sample_rate = 44100;
    int32_t steps = 2;
    int32_t calls = 2;
    bool empty = false;
    float pops = 12;  // per second
};

// Fills the clip's samples and sample rate; the parameters must be in range
// (load_clip checks them).
void synthesize_clip(const ClipSynthParams& params, AudioClip& clip);
// How many samples synthesize_clip makes of them.
size_t synth_sample_count(const ClipSynthParams& params);

}  // namespace warren
