/*
 * Loads sound clips from JSON descriptions and checks them by measurement rather than against
 * stored waveforms. A description goes through load_clip, the samples are made on the first read,
 * and small helpers reduce them to a level, a frequency or a ring-out time. The tests then compare
 * those numbers between seeds, kinds or parts of one clip, with wide ratios so that random
 * variation between seeds does not decide the result. The last two tests cover refused
 * descriptions and optional WAV output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/clip_synth.h"

using namespace warren;
using nlohmann::json;

namespace {

// A failed load is recorded together with its description and message, but it does not end the
// test. Null then comes back to the caller, which is why the first test asserts its three clips
// before reading them.
std::shared_ptr<AudioClip> clip(const json& d) {
    std::string error;
    auto c = load_clip(d, &error);
    EXPECT_TRUE(c) << d.dump() << ": " << error;
    return c;
}

// Covers the half-open span [from, to). An end past the last sample is cut to the size, and an
// empty span gives 0 instead of dividing by zero. The sum is kept in double so that many small
// squares are not lost.
float rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? float(std::sqrt(sum / double(to - from))) : 0.0f;
}

TEST(ClipSynth, EveryKindIsDeterministicAudibleAndInRange) {
    for (size_t k = 0; k < synth_kind_names().size(); ++k) {
        const std::string& name = synth_kind_names()[k];
        auto a = clip({{"synth", name}, {"seed", 7}});
        auto b = clip({{"synth", name}, {"seed", 7}});
        auto other = clip({{"synth", name}, {"seed", 8}});
        ASSERT_TRUE(a && b && other) << name;
        // The position in the name list is used as the enum value, so synth_kind_names() must stay
        // in the order of SynthKind.
        const float len = default_clip_length(static_cast<SynthKind>(k));
        // Its length is known before anything is synthesised, and is the
        // length of what the first read makes.
        EXPECT_TRUE(a->pending()) << name;
        EXPECT_NEAR(a->length(), len, 1.0f / 44100) << name;
        // Taken before the first samples() call, so the next line compares a prediction with what
        // is really made. That call also turns pending() false, so the order of these checks
        // matters.
        const size_t count = a->sample_count();
        EXPECT_EQ(a->samples().size(), count) << name;
        EXPECT_FALSE(a->pending()) << name;
        EXPECT_EQ(a->samples(), b->samples()) << name << ": same seed, same samples";
        EXPECT_NE(a->samples(), other->samples()) << name << ": the seed matters";
        float peak = 0;
        // Tracked apart from the peak because std::max(peak, NaN) keeps the old peak: a NaN sample
        // would pass the peak check unseen.
        bool finite = true;
        for (float v : a->samples()) {
            finite = finite && std::isfinite(v);
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_TRUE(finite) << name;
        EXPECT_NEAR(peak, 0.9f, 1e-4f) << name << ": normalised to the default volume, within [-1, 1]";
        EXPECT_GT(rms(a->samples()), 0.01f) << name << ": not silent";
    }
}

TEST(ClipSynth, ParametersShapeTheClip) {
    // 1.5 s at 22050 Hz is 33075 samples, the count expected below.
    auto c = clip({{"synth", "explosion"}, {"length", 1.5}, {"sample_rate", 22050}, {"volume", 0.5}});
    EXPECT_EQ(c->sample_rate, 22050);
    EXPECT_EQ(c->samples().size(), 33075u);
    float peak = 0;
    for (float v : c->samples()) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 1e-4f);
    // A reload from empty adds the bolt: there is sound where the plain one has none.
    auto plain = clip({{"synth", "reload"}, {"length", 1.75}});
    auto empty = clip({{"synth", "reload"}, {"empty", true}});
    // A window of a tenth of a second, about samples 62622 to 67032. The plain clip is asked for
    // at 1.75 s, or 77175 samples, so the window lies inside it; past its end rms would return 0
    // and the comparison would say little.
    const size_t bolt = size_t(1.42 * 44100), after = size_t(1.52 * 44100);
    EXPECT_GT(rms(empty->samples(), bolt, after), 10 * rms(plain->samples(), bolt, after));
    // The end of a one-off clip is silence, so that it stops without a click.
    EXPECT_EQ(c->samples().back(), 0.0f);
}

// A footstep loop runs on from its last sample into its first, and each
// step stands out from the quiet between steps.
TEST(ClipSynth, FootstepLoopsJoinCleanly) {
    for (const char* kind : {"footstep_walk", "footstep_run", "footstep_side", "footstep_crouch"}) {
        auto c = clip({{"synth", kind}, {"seed", 3}, {"steps", 2}});
        const auto& s = c->samples();
        const size_t n = s.size();
        EXPECT_LT(std::fabs(s[0] - s[n - 1]), 0.02f) << kind << ": the join makes no jump";
        // Whole samples in a millisecond, rounded down: 44 at 44100 Hz, so 60 of them make 2640
        // samples, slightly under 60 ms.
        const size_t ms = size_t(c->sample_rate / 1000);
        const float step = rms(s, 0, 60 * ms);
        // With two steps the second begins near n / 2, so the quiet spans are the 60 ms before the
        // middle and before the end. The louder of the two is used, so both have to be quiet.
        const float gap = std::max(rms(s, n / 2 - 60 * ms, n / 2), rms(s, n - 60 * ms, n));
        EXPECT_GT(step, 6 * gap) << kind << ": steps, then quiet before the next one";
    }
}

// Frequency where the clip's energy sits (the square root of its second
// spectral moment), from how fast it changes sample to sample: Hz.
float rms_frequency(const AudioClip& c, size_t from = 0, size_t to = SIZE_MAX) {
    // The loop starts one past from, since each change needs the sample before it. Both sums run
    // over the same indices, so their ratio needs no division by a count.
    to = std::min(to, c.samples().size());
    double change = 0, level = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const double d = c.samples()[i] - c.samples()[i - 1];
        change += d * d;
        level += double(c.samples()[i]) * c.samples()[i];
    }
    // |x[i] - x[i-1]| of a sine of f Hz is 2 sin(pi f / fs) times its size.
    const double ratio = std::sqrt(change / std::max(level, 1e-12));
    // Undoes the sine formula: at 44100 Hz a ratio of 1 gives asin(0.5) = pi / 6, which is 7350
    // Hz. The ratio can pass 2 on a short span, as the first change counts a sample that level
    // leaves out, so it is capped before asin would return NaN.
    return float(std::asin(std::min(1.0, ratio / 2)) * c.sample_rate / 3.14159265358979);
}

// Seconds until the clip falls for good below 3% of its loudest 10 ms.
float ring_out(const AudioClip& c) {
    const size_t w = size_t(c.sample_rate / 100);
    float loudest = 0, last = 0;
    std::vector<float> windows;
    // Only whole windows count: a shorter remainder at the end is dropped, and a clip under 10 ms
    // has none and rings out at 0.
    for (size_t i = 0; i + w <= c.samples().size(); i += w) windows.push_back(rms(c.samples(), i, i + w));
    for (float v : windows) loudest = std::max(loudest, v);
    // Each loud window overwrites last, so a quiet gap in the middle does not end the clip early.
    // The time is the end of the window: k = 24 gives 0.25 s.
    for (size_t k = 0; k < windows.size(); ++k)
        if (windows[k] > 0.03f * loudest) last = float(k + 1) * 0.01f;
    return last;
}

// The impact effects sound like what they hit: where their energy sits, how
// a ricochet's whine falls and how long an explosion rumbles on.
TEST(ClipSynth, EffectKindsAreToldApartBySpectrumAndTail) {
    const char* impacts[] = {"impact_stone", "impact_dirt", "impact_wood", "impact_flesh", "ricochet", "glass_shards"};
    struct Brighter {
        const char* higher;
        const char* lower;
        const char* why;
    };
    const Brighter pairs[] = {
        {"glass_shards", "impact_stone", "tinkles sit above a crack"},
        {"impact_stone", "impact_wood", "a bright crack above a knock"},
        {"impact_wood", "impact_dirt", "a knock above a dull thud"},
        {"impact_stone", "impact_flesh", "a crack above a wet thump"},
        {"ricochet", "impact_wood", "a whine above a knock"},
        {"impact_stone", "explosion", "a crack above a low boom"},
    };
    for (uint32_t seed : {1u, 5u, 9u}) {
        // Each call loads a fresh clip with the current seed. The returned pointer lives until the
        // end of the full expression, long enough for a helper to measure *of(kind).
        auto of = [&](const char* kind) { return clip({{"synth", kind}, {"seed", seed}}); };
        for (const Brighter& b : pairs) {
            const float hi = rms_frequency(*of(b.higher)), lo = rms_frequency(*of(b.lower));
            EXPECT_GT(hi, 1.4f * lo) << b.higher << " over " << b.lower << ", seed " << seed << ": " << b.why;
        }
        EXPECT_LT(rms_frequency(*of("impact_dirt")), 600.0f) << "seed " << seed << ": nothing bright in a thud";
        EXPECT_GT(rms_frequency(*of("glass_shards")), 3000.0f) << "seed " << seed;
        auto ricochet = of("ricochet");
        const size_t n = ricochet->samples().size();
        // Compares an early stretch, from a tenth to a third of the clip, with its last third.
        EXPECT_GT(rms_frequency(*ricochet, n / 10, n / 3), 1.8f * rms_frequency(*ricochet, 2 * n / 3, n))
            << "seed " << seed << ": the whine sweeps down";
        const float boom = ring_out(*of("explosion"));
        for (const char* kind : impacts) {
            const float t = ring_out(*of(kind));
            // Times come in steps of 0.01 s, so passing 0.02 means that the third window or a
            // later one is still loud.
            EXPECT_GT(t, 0.02f) << kind << ", seed " << seed;
            EXPECT_GT(boom, 1.5f * t) << kind << ", seed " << seed << ": the explosion rumbles on longest";
        }
    }
}

// The fire's crackle is a loop: it runs round from its last sample into its
// first without a jump, stays alight to the very end, and pops more often
// when asked.
TEST(ClipSynth, FireCrackleLoopsWithoutAClickAndPopsAsOftenAsAsked) {
    // Windows of 5 ms louder than four times the typical one: the pops.
    auto loud_windows = [](const AudioClip& c) {
        const size_t w = size_t(c.sample_rate / 200);
        std::vector<float> windows;
        for (size_t i = 0; i + w <= c.samples().size(); i += w) windows.push_back(rms(c.samples(), i, i + w));
        std::vector<float> sorted = windows;
        std::sort(sorted.begin(), sorted.end());
        // The median, because pops raise a mean but hardly move the middle value while they fill
        // less than half of the windows. It needs at least one whole window, so a clip of 5 ms or
        // more.
        const float typical = sorted[sorted.size() / 2];
        int n = 0;
        // Counts windows, not pops: a pop that spreads over two loud windows adds 2.
        for (float v : windows) n += v > 4 * typical ? 1 : 0;
        return n;
    };
    for (uint32_t seed : {1u, 2u, 3u, 4u, 77u}) {
        for (double length : {0.5, 2.0, 3.3}) {
            auto c = clip({{"synth", "fire_crackle"}, {"seed", seed}, {"length", length}});
            const auto& s = c->samples();
            const size_t n = s.size();
            EXPECT_LT(std::fabs(s[0] - s[n - 1]), 0.02f) << "seed " << seed << ", " << length << " s: the join makes no jump";
            const size_t tail = size_t(c->sample_rate / 10);
            EXPECT_GT(rms(s, n - tail, n), 0.3f * rms(s)) << "seed " << seed << ": no fade at the end of a loop";
            EXPECT_GT(rms(s, 0, tail), 0.3f * rms(s)) << "seed " << seed << ": nor at its start";
        }
        // Neither clip names a length, so both get the default one and their counts can be
        // compared directly.
        const int few = loud_windows(*clip({{"synth", "fire_crackle"}, {"seed", seed}, {"pops", 3}}));
        const int many = loud_windows(*clip({{"synth", "fire_crackle"}, {"seed", seed}, {"pops", 40}}));
        // Also gives the next check its weight, since with few at 0 a single loud window would
        // satisfy it.
        EXPECT_GT(few, 0) << "seed " << seed << ": pops stand out of the hiss";
        EXPECT_GT(many, 3 * few) << "seed " << seed;
    }
}

TEST(ClipSynth, BadDescriptionsSayWhatIsWrong) {
    struct Case {
        json d;
        // A part of the message, looked for with find, so the wording around it may change.
        const char* says;
        // JSON pointer to the offending member, or empty when the fault is in the description as a
        // whole.
        const char* at;
    };
    // Unknown names are refused, not ignored, and so are names that belong to another kind:
    // footsteps take "steps" but a rifle_shot does not. The seeds -3 and 18446744073709551615 try
    // both sides of the 32-bit range.
    const Case cases[] = {
        {json::array({1, 2}), "expected an object", ""},
        {{{"seed", 1}}, "missing \"synth\"", ""},
        {{{"synth", "rifle_shoot"}}, "\"synth\": expected one of \"footstep_walk\"", "/synth"},
        {{{"synth", 3}}, "\"synth\": expected one of", "/synth"},
        {{{"synth", "rifle_shot"}, {"length", -1}}, "\"length\": expected a length in seconds in (0, 30], got -1", "/length"},
        {{{"synth", "rifle_shot"}, {"length", "long"}}, "\"length\": expected a length in seconds", "/length"},
        {{{"synth", "rifle_shot"}, {"seed", 1.5}}, "\"seed\": expected an integer, got 1.5", "/seed"},
        {{{"synth", "rifle_shot"}, {"seed", -3}}, "\"seed\": expected an integer from 0 to 4294967295", "/seed"},
        {{{"synth", "rifle_shot"}, {"seed", 18446744073709551615ull}}, "\"seed\": expected an integer from 0", "/seed"},
        {{{"synth", "rifle_shot"}, {"volume", 2}}, "\"volume\": expected a peak level in (0, 1]", "/volume"},
        {{{"synth", "rifle_shot"}, {"sample_rate", 100}}, "\"sample_rate\": expected an integer from 8000 to 96000", "/sample_rate"},
        {{{"synth", "rifle_shot"}, {"lenght", 1}}, "\"lenght\" is not a parameter of a rifle_shot clip", "/lenght"},
        {{{"synth", "rifle_shot"}, {"steps", 4}}, "\"steps\" is not a parameter of a rifle_shot clip", "/steps"},
        {{{"synth", "reload"}, {"empty", "yes"}}, "\"empty\": expected true or false", "/empty"},
        {{{"synth", "bunny_call"}, {"calls", 0}}, "\"calls\": expected an integer from 1 to 8", "/calls"},
        {{{"synth", "fire_crackle"}, {"pops", 0}}, "\"pops\": expected pops a second in (0, 200], got 0", "/pops"},
        {{{"synth", "fire_crackle"}, {"steps", 2}}, "\"steps\" is not a parameter of a fire_crackle clip", "/steps"},
        {{{"synth", "impact_stone"}, {"pops", 5}}, "\"pops\" is not a parameter of a impact_stone clip", "/pops"},
    };
    for (const Case& c : cases) {
        // Starts as a value that no case expects, so a loader that leaves it untouched fails even
        // where the expected pointer is empty.
        std::string error, at = "unset";
        EXPECT_EQ(load_clip(c.d, &error, &at), nullptr) << c.d.dump();
        EXPECT_NE(error.find(c.says), std::string::npos) << c.d.dump() << " said: " << error;
        EXPECT_EQ(at, c.at) << c.d.dump();
    }
    EXPECT_EQ(load_clip(json::object(), nullptr), nullptr) << "no place for the message is fine too";
}

// Set WARREN_CLIP_WAVS to a folder to hear every kind (nothing is written otherwise).
TEST(ClipSynth, WritesWavsToListenTo) {
    const char* dir = std::getenv("WARREN_CLIP_WAVS");
    // GTEST_SKIP returns from the test, so dir is not null below.
    if (!dir) GTEST_SKIP() << "WARREN_CLIP_WAVS is not set";
    for (const std::string& name : synth_kind_names()) {
        std::string error;
        EXPECT_TRUE(write_wav(*clip({{"synth", name}}), std::string(dir) + "/" + name + ".wav", &error)) << error;
    }
    // The loop above writes each kind with its default parameters, so the empty reload needs its
    // own file.
    EXPECT_TRUE(write_wav(*clip({{"synth", "reload"}, {"empty", true}}), std::string(dir) + "/reload_empty.wav"));
}

}  // namespace
