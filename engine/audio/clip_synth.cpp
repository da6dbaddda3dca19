#include "engine/audio/clip_synth.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/random.h"

namespace warren {

const std::vector<std::string>& synth_kind_names() {
    static const std::vector<std::string> names = {
        "footstep_walk", "footstep_run", "footstep_side", "footstep_crouch",
        "rifle_shot", "pistol_shot", "suppressed_shot", "reload",
        "axe_swing", "bunny_call", "explosion", "glass_break", "wood_break", "pickup_click",
        "impact_stone", "impact_dirt", "impact_wood", "impact_flesh", "ricochet", "glass_shards", "fire_crackle",
    };
    return names;
}

float default_clip_length(SynthKind kind, bool empty_reload) {
    switch (kind) {
        case SynthKind::footstep_walk: return 1.0f;     // two steps a second
        case SynthKind::footstep_run: return 0.66f;
        case SynthKind::footstep_side: return 1.1f;
        case SynthKind::footstep_crouch: return 1.6f;
        case SynthKind::rifle_shot: return 0.9f;
        case SynthKind::pistol_shot: return 0.6f;
        case SynthKind::suppressed_shot: return 0.35f;
        case SynthKind::reload: return empty_reload ? 1.75f : 1.2f;  // about the reload times
        case SynthKind::axe_swing: return 0.45f;
        case SynthKind::bunny_call: return 1.0f;
        case SynthKind::explosion: return 2.6f;
        case SynthKind::glass_break: return 1.3f;
        case SynthKind::wood_break: return 0.9f;
        case SynthKind::pickup_click: return 0.12f;
        case SynthKind::impact_stone: return 0.4f;
        case SynthKind::impact_dirt: return 0.35f;
        case SynthKind::impact_wood: return 0.45f;
        case SynthKind::impact_flesh: return 0.3f;
        case SynthKind::ricochet: return 0.7f;
        case SynthKind::glass_shards: return 0.9f;
        case SynthKind::fire_crackle: return 2.0f;
    }
    return 1.0f;
}

bool synth_kind_is_footstep(SynthKind kind) {
    return kind == SynthKind::footstep_walk || kind == SynthKind::footstep_run || kind == SynthKind::footstep_side ||
           kind == SynthKind::footstep_crouch;
}

bool synth_kind_loops(SynthKind kind) { return synth_kind_is_footstep(kind) || kind == SynthKind::fire_crackle; }

namespace {

constexpr double k_two_pi = 6.283185307179586;
using Samples = std::vector<float>;

// ---- filters ---------------------------------------------------------------

enum class Filter : uint8_t { none, lowpass, highpass, bandpass };

// Second-order section with the usual cookbook coefficients; bandpass has
// 0 dB gain at the centre.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void set(Filter f, double fc, double q, double fs) {
        fc = std::clamp(fc, 10.0, 0.45 * fs);
        const double w = k_two_pi * fc / fs, cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        double n0 = 1, n1 = 0, n2 = 0;
        switch (f) {
            case Filter::none: b0 = 1; b1 = b2 = a1 = a2 = 0; return;
            case Filter::lowpass: n0 = (1 - cw) / 2; n1 = 1 - cw; n2 = (1 - cw) / 2; break;
            case Filter::highpass: n0 = (1 + cw) / 2; n1 = -(1 + cw); n2 = (1 + cw) / 2; break;
            case Filter::bandpass: n0 = alpha; n1 = 0; n2 = -alpha; break;
        }
        const double d0 = 1 + alpha;
        b0 = n0 / d0; b1 = n1 / d0; b2 = n2 / d0;
        a1 = -2 * cw / d0; a2 = (1 - alpha) / d0;
    }
    float run(float x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return static_cast<float>(y);
    }
};

// ---- envelopes ---------------------------------------------------------------

// A linear attack, then an exponential decay with time constant `decay`; or,
// as a bell, a smooth rise to the peak at `peak` (fraction of the duration)
// and a smooth fall to zero at the end.
struct Envelope {
    float attack = 0.001f;
    float decay = 0.05f;
    bool bell = false;
    float peak = 0.5f;

    float at(float t, float duration) const {
        if (bell) {
            const float u = std::clamp(t / duration, 0.0f, 1.0f);
            const float p = std::clamp(peak, 0.01f, 0.99f);
            const float s = u < p ? std::sin(0.5f * 3.14159265f * u / p) : std::cos(0.5f * 3.14159265f * (u - p) / (1 - p));
            return s * s;
        }
        if (t < attack) return t / attack;
        if (duration <= attack || decay <= 0) return 0.0f;
        // Shifted so that it reaches exactly 0 at the end of the layer: a
        // layer cut off at -60 dB would still click.
        const float end = std::exp(-(duration - attack) / decay);
        return std::max(0.0f, (std::exp(-(t - attack) / decay) - end) / (1.0f - end));
    }
    // How long it takes to fall to about -60 dB.
    float span() const { return bell ? 0.0f : attack + 7.0f * decay; }
};

// ---- layers --------------------------------------------------------------------

// Filtered noise under an envelope. The filter's corner may glide from fc to
// fc_end (exponentially) over the layer.
struct NoiseLayer {
    float duration = 0;  // 0: as long as the envelope lasts
    Envelope env;
    Filter filter = Filter::none;
    float fc = 1000, fc_end = 0, q = 0.707f;
    // Instead of fc..fc_end: (fraction of the duration, Hz) points.
    std::vector<std::pair<float, float>> fc_contour;
    int stages = 1;  // cascaded sections for a steeper slope
};

float contour_at(const std::vector<std::pair<float, float>>& c, float u);

Samples render(const NoiseLayer& l, Random& rng, int fs, float pitch) {
    const float dur = l.duration > 0 ? l.duration : l.env.span();
    const size_t n = static_cast<size_t>(std::max(1.0f, dur * fs));
    Samples out(n);
    Biquad f[3];
    const int stages = std::clamp(l.stages, 1, 3);
    const bool glide = (l.fc_end > 0 || !l.fc_contour.empty()) && l.filter != Filter::none;
    std::vector<std::pair<float, float>> contour = l.fc_contour;
    if (contour.empty()) contour = {{0.0f, l.fc}, {1.0f, l.fc_end > 0 ? l.fc_end : l.fc}};
    for (int s = 0; s < stages; ++s) f[s].set(l.filter, contour.front().second * pitch, l.q, fs);
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / fs;
        if (glide && (i & 31) == 0) {
            const double fc = contour_at(contour, t / dur) * pitch;
            for (int s = 0; s < stages; ++s) {
                Biquad keep = f[s];
                f[s].set(l.filter, fc, l.q, fs);
                f[s].x1 = keep.x1; f[s].x2 = keep.x2; f[s].y1 = keep.y1; f[s].y2 = keep.y2;
            }
        }
        float x = rng.range(-1.0f, 1.0f);
        for (int s = 0; s < stages; ++s) x = f[s].run(x);
        out[i] = x * l.env.at(t, dur);
    }
    return out;
}

// A tone whose frequency follows a contour of (fraction of the duration,
// Hz) points, gliding exponentially between them, with partials at ratios of
// the fundamental and an optional vibrato.
struct ToneLayer {
    float duration = 0;
    Envelope env;
    std::vector<std::pair<float, float>> contour;  // at least one point
    std::vector<std::pair<float, float>> partials = {{1.0f, 1.0f}};  // (ratio, gain)
    float vibrato_hz = 0, vibrato_depth = 0;  // depth as a fraction of the frequency
};

float contour_at(const std::vector<std::pair<float, float>>& c, float u) {
    if (u <= c.front().first) return c.front().second;
    for (size_t i = 1; i < c.size(); ++i)
        if (u <= c[i].first) {
            const float k = (u - c[i - 1].first) / std::max(1e-6f, c[i].first - c[i - 1].first);
            return c[i - 1].second * std::pow(c[i].second / c[i - 1].second, k);
        }
    return c.back().second;
}

Samples render(const ToneLayer& l, Random& rng, int fs, float pitch) {
    const float dur = l.duration > 0 ? l.duration : l.env.span();
    const size_t n = static_cast<size_t>(std::max(1.0f, dur * fs));
    Samples out(n);
    std::vector<double> phase(l.partials.size());
    for (double& p : phase) p = rng.value() * k_two_pi;
    const double vib_phase = rng.value() * k_two_pi;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / fs;
        double f = contour_at(l.contour, t / dur) * pitch;
        if (l.vibrato_hz > 0) f *= 1.0 + l.vibrato_depth * std::sin(k_two_pi * l.vibrato_hz * t + vib_phase);
        double s = 0;
        for (size_t k = 0; k < l.partials.size(); ++k) {
            const double fk = f * l.partials[k].first;
            if (fk > 0.45 * fs) continue;  // above what the rate can hold
            phase[k] += k_two_pi * fk / fs;
            s += l.partials[k].second * std::sin(phase[k]);
        }
        out[i] = static_cast<float>(s) * l.env.at(t, dur);
    }
    return out;
}

// Struck modes: damped sines of their own frequency and decay, the ring of a
// piece of metal, wood or glass.
struct Mode {
    float freq, decay, gain;
};
Samples render_modes(const std::vector<Mode>& modes, Random& rng, int fs, float pitch) {
    float dur = 0;
    for (const Mode& m : modes) dur = std::max(dur, 7.0f * m.decay);
    const size_t n = static_cast<size_t>(std::max(1.0f, dur * fs));
    Samples out(n, 0.0f);
    for (const Mode& m : modes) {
        const double f = m.freq * pitch;
        if (f > 0.45 * fs) continue;
        const double ph = rng.value() * k_two_pi;
        Envelope env;
        env.attack = 0.0004f;  // no click at the onset
        env.decay = m.decay;
        const size_t len = std::min(n, static_cast<size_t>(7.0f * m.decay * fs));
        for (size_t i = 0; i < len; ++i) {
            const double t = static_cast<double>(i) / fs;
            out[i] += static_cast<float>(m.gain * env.at(static_cast<float>(t), 7.0f * m.decay) * std::sin(k_two_pi * f * t + ph));
        }
    }
    return out;
}

// ---- the mix ---------------------------------------------------------------------

// The clip being built. In a loop, layers that run past the end wrap round to
// the start, so the last sample flows into the first.
class Mix {
public:
    Mix(int fs, float length, bool wrap) : fs_(fs), out_(size_for(fs, length)), wrap_(wrap) {}
    static size_t size_for(int fs, float length) { return static_cast<size_t>(std::max(1.0f, std::round(length * fs))); }
    void add(float start, const Samples& s, float gain) {
        const long long n = static_cast<long long>(out_.size());
        long long at = static_cast<long long>(std::llround(start * fs_));
        for (size_t i = 0; i < s.size(); ++i, ++at) {
            long long j = at;
            if (wrap_) j = ((j % n) + n) % n;
            else if (j < 0 || j >= n) continue;
            out_[static_cast<size_t>(j)] += s[i] * gain;
        }
    }
    float length() const { return static_cast<float>(out_.size()) / fs_; }
    Samples& samples() { return out_; }

private:
    int fs_;
    Samples out_;
    bool wrap_;
};

struct Ctx {
    Random rng;
    int fs;
    float pitch;
    float len;
    Mix mix;
    Ctx(const ClipSynthParams& p, float length, bool wrap)
        : rng(p.seed * 2654435761u + 0x51ed27u), fs(p.sample_rate), pitch(p.pitch), len(length), mix(p.sample_rate, length, wrap) {}
    float r(float lo, float hi) { return rng.range(lo, hi); }
    void noise(float at, const NoiseLayer& l, float gain) { mix.add(at, render(l, rng, fs, pitch), gain); }
    void tone(float at, const ToneLayer& l, float gain) { mix.add(at, render(l, rng, fs, pitch), gain); }
    void modes(float at, const std::vector<Mode>& m, float gain) { mix.add(at, render_modes(m, rng, fs, pitch), gain); }

    NoiseLayer burst(Filter f, float fc, float q, float attack, float decay, int stages = 1) {
        NoiseLayer l;
        l.env.attack = attack;
        l.env.decay = decay;
        l.filter = f;
        l.fc = fc;
        l.q = q;
        l.stages = stages;
        return l;
    }
    // A tiny grain of grit or debris: a very short band of noise.
    void grain(float at, float fc, float decay, float gain) {
        noise(at, burst(Filter::bandpass, fc, 1.5f, 0.0003f, decay), gain);
    }
    // A metallic click: a snap of bright noise and the ring of a small part.
    void metal_click(float at, float base, float gain) {
        noise(at, burst(Filter::highpass, 2500, 0.7f, 0.0002f, 0.002f), gain * 0.8f);
        modes(at, {{base, 0.012f, 0.5f}, {base * 1.58f, 0.008f, 0.35f}, {base * 2.43f, 0.005f, 0.25f}}, gain);
    }
};

// Time of the k-th random event clustered near the start (exponential with
// the given mean), kept inside [0, limit].
float clustered(Ctx& c, float mean, float limit) {
    const float u = std::max(1e-6f, c.rng.value());
    return std::min(limit, -mean * std::log(u));
}

// ---- the kinds ---------------------------------------------------------------------

struct StepStyle {
    float heel_fc, heel_decay, heel_gain;
    float thump_hz, thump_gain;
    float scuff_delay, scuff_fc, scuff_decay, scuff_gain;
    int grit;
};

void footsteps(Ctx& c, const StepStyle& st, int steps) {
    const float period = c.len / static_cast<float>(steps);
    for (int k = 0; k < steps; ++k) {
        // Left and right feet differ a little; every step a little more.
        const float foot = (k % 2 == 0) ? 1.0f : 0.94f;
        const float at = k * period + c.r(0.003f, 0.012f);
        const float g = c.r(0.88f, 1.0f);
        c.noise(at, c.burst(Filter::lowpass, st.heel_fc * foot * c.r(0.9f, 1.1f), 0.8f, 0.0015f, st.heel_decay, 2), st.heel_gain * g);
        ToneLayer thump;
        thump.env.attack = 0.002f;
        thump.env.decay = st.heel_decay * 0.8f;
        thump.contour = {{0.0f, st.thump_hz * foot}, {0.3f, st.thump_hz * 0.7f * foot}};
        c.tone(at, thump, st.thump_gain * g);
        const float scuff_at = at + st.scuff_delay * c.r(0.85f, 1.15f);
        NoiseLayer scuff = c.burst(Filter::bandpass, st.scuff_fc * c.r(0.9f, 1.1f), 0.9f, 0.004f, st.scuff_decay, 2);
        c.noise(scuff_at, scuff, st.scuff_gain * g);
        for (int i = 0; i < st.grit; ++i)
            c.grain(scuff_at + c.r(0.0f, st.scuff_decay * 2.5f), c.r(2500.0f, 5500.0f), c.r(0.001f, 0.003f), c.r(0.05f, 0.18f));
    }
}

struct ShotStyle {
    float crack_gain, crack_decay;
    float body_fc, body_decay, body_gain;
    float boom_from, boom_to, boom_decay, boom_gain;
    float tail_fc, tail_decay, tail_gain;
    float action_at, action_gain;
};

void gunshot(Ctx& c, const ShotStyle& s) {
    if (s.crack_gain > 0) {
        c.noise(0, c.burst(Filter::highpass, 1500, 0.7f, 0.0002f, s.crack_decay), s.crack_gain);
        // Early reflections of the crack off nearby walls.
        for (float d : {0.021f, 0.037f, 0.058f})
            c.noise(d * c.r(0.9f, 1.1f), c.burst(Filter::lowpass, 2500, 0.7f, 0.0005f, s.crack_decay * 1.5f), s.crack_gain * 0.18f);
    }
    c.noise(0, c.burst(Filter::lowpass, s.body_fc, 0.8f, 0.0008f, s.body_decay, 2), s.body_gain);
    ToneLayer boom;
    boom.env.attack = 0.001f;
    boom.env.decay = s.boom_decay;
    boom.contour = {{0.0f, s.boom_from}, {0.35f, s.boom_to}};
    boom.partials = {{1.0f, 1.0f}, {2.0f, 0.3f}};
    c.tone(0, boom, s.boom_gain);
    NoiseLayer tail = c.burst(Filter::lowpass, s.tail_fc, 0.7f, 0.006f, s.tail_decay, 2);
    tail.fc_end = s.tail_fc * 0.4f;
    tail.duration = std::min(c.len, tail.env.span());
    c.noise(0.004f, tail, s.tail_gain);
    if (s.action_gain > 0) c.metal_click(s.action_at, 2200, s.action_gain);
}

void reload(Ctx& c, bool empty) {
    const float k = c.len / default_clip_length(SynthKind::reload, empty);  // stretch the timeline to the length
    // Magazine release and pulling it out along the well.
    c.metal_click(0.05f * k, 2100, 0.7f);
    NoiseLayer slide = c.burst(Filter::bandpass, 1800, 2.0f, 0, 0);
    slide.env.bell = true;
    slide.env.peak = 0.3f;
    slide.duration = 0.2f * k;
    c.noise(0.09f * k, slide, 0.35f);
    // The new magazine slides in and seats with a clack.
    NoiseLayer in = slide;
    in.fc = 1200;
    in.fc_end = 2600;
    in.env.peak = 0.8f;
    in.duration = 0.18f * k;
    c.noise(0.58f * k, in, 0.4f);
    const float seat = 0.78f * k;
    c.noise(seat, c.burst(Filter::bandpass, 1200, 0.8f, 0.0003f, 0.01f), 0.9f);
    c.modes(seat, {{820, 0.03f, 0.5f}, {1530, 0.02f, 0.35f}, {2610, 0.012f, 0.25f}}, 0.8f);
    ToneLayer thump;
    thump.env.attack = 0.001f;
    thump.env.decay = 0.03f;
    thump.contour = {{0.0f, 160.0f}};
    c.tone(seat, thump, 0.5f);
    if (empty) {
        // Bolt pulled back (a long metal scrape ending in a click), then let go.
        NoiseLayer pull = c.burst(Filter::bandpass, 2600, 3.0f, 0, 0);
        pull.env.bell = true;
        pull.env.peak = 0.7f;
        pull.duration = 0.12f * k;
        pull.fc_end = 3400;
        c.noise(1.12f * k, pull, 0.45f);
        c.metal_click(1.24f * k, 2700, 0.6f);
        const float release = 1.42f * k;
        c.noise(release, c.burst(Filter::highpass, 1800, 0.7f, 0.0002f, 0.006f), 1.0f);
        c.modes(release, {{1150, 0.04f, 0.5f}, {2080, 0.025f, 0.4f}, {3320, 0.015f, 0.3f}, {4950, 0.01f, 0.2f}}, 0.9f);
    }
}

void axe_swing(Ctx& c) {
    // Air rushing past the blade: a band of noise that rises and falls in
    // pitch and loudness as the axe sweeps by.
    for (int layer = 0; layer < 2; ++layer) {
        const float f = layer == 0 ? 1.0f : 2.3f;
        NoiseLayer w = c.burst(Filter::bandpass, 0, 2.2f, 0, 0);
        w.env.bell = true;
        w.env.peak = 0.45f;
        w.duration = c.len * 0.95f;
        w.fc_contour = {{0.0f, 300 * f}, {0.5f, 1300 * f}, {1.0f, 450 * f}};
        w.stages = 2;
        c.noise(0, w, layer == 0 ? 1.0f : 0.45f);
    }
}

void bunny_call(Ctx& c, int calls) {
    // Squeaky chirps rising then falling, with a quick vibrato, over breath.
    const float slot = c.len / static_cast<float>(calls);
    for (int i = 0; i < calls; ++i) {
        const float dur = slot * c.r(0.55f, 0.75f);
        const float at = i * slot + c.r(0.0f, slot - dur);
        const float base = c.r(680.0f, 820.0f);
        ToneLayer chirp;
        chirp.duration = dur;
        chirp.env.bell = true;
        chirp.env.peak = 0.2f;
        chirp.contour = {{0.0f, base}, {0.3f, base * c.r(1.7f, 2.0f)}, {1.0f, base * c.r(1.1f, 1.3f)}};
        chirp.partials = {{1.0f, 1.0f}, {2.0f, 0.45f}, {3.0f, 0.2f}, {4.0f, 0.08f}};
        chirp.vibrato_hz = c.r(22.0f, 30.0f);
        chirp.vibrato_depth = 0.035f;
        c.tone(at, chirp, c.r(0.8f, 1.0f));
        NoiseLayer breath = c.burst(Filter::bandpass, 3200, 1.0f, 0, 0);
        breath.env.bell = true;
        breath.env.peak = 0.25f;
        breath.duration = dur;
        c.noise(at, breath, 0.12f);
    }
}

void explosion(Ctx& c) {
    c.noise(0, c.burst(Filter::none, 0, 0.7f, 0.0002f, 0.012f), 1.0f);
    // The blast darkens as it rolls away.
    NoiseLayer blast = c.burst(Filter::lowpass, 3200, 0.7f, 0.004f, c.len * 0.2f, 2);
    blast.fc_end = 180;
    blast.duration = c.len;
    c.noise(0, blast, 1.2f);
    NoiseLayer rumble = c.burst(Filter::lowpass, 110, 0.9f, 0.02f, c.len * 0.4f, 3);
    rumble.duration = c.len;
    c.noise(0, rumble, 4.0f);
    ToneLayer boom;
    boom.env.attack = 0.003f;
    boom.env.decay = 0.35f;
    boom.contour = {{0.0f, 75.0f}, {0.5f, 38.0f}};
    c.tone(0, boom, 0.9f);
    // Debris and crackle falling after the blast.
    for (int i = 0; i < 60; ++i) {
        const float at = 0.03f + clustered(c, c.len * 0.18f, c.len * 0.9f);
        c.grain(at, c.r(600.0f, 4000.0f), c.r(0.002f, 0.008f), c.r(0.1f, 0.45f) * std::exp(-at / (c.len * 0.4f)));
    }
}

void glass_break(Ctx& c) {
    c.noise(0, c.burst(Filter::highpass, 2000, 0.7f, 0.0002f, 0.01f), 0.9f);
    c.noise(0.002f, c.burst(Filter::bandpass, 4200, 0.7f, 0.001f, 0.12f), 0.5f);
    // Shards: each a short, bright, inharmonic ring, most of them early.
    for (int i = 0; i < 48; ++i) {
        const float at = clustered(c, c.len * 0.13f, c.len * 0.85f);
        const float f = c.r(2400.0f, 7600.0f);
        const float d = c.r(0.015f, 0.07f);
        c.modes(at, {{f, d, 1.0f}, {f * c.r(1.4f, 1.7f), d * 0.6f, 0.5f}}, c.r(0.15f, 0.6f) * std::exp(-at / (c.len * 0.35f)));
    }
}

void wood_break(Ctx& c) {
    c.noise(0, c.burst(Filter::bandpass, 1500, 0.9f, 0.0004f, 0.012f), 1.0f);
    c.modes(0, {{140, 0.08f, 0.6f}, {310, 0.05f, 0.35f}, {520, 0.03f, 0.2f}, {860, 0.02f, 0.12f}}, 1.0f);
    // Splinters tearing away after the crack.
    for (int i = 0; i < 28; ++i) {
        const float at = 0.006f + clustered(c, c.len * 0.1f, c.len * 0.7f);
        c.grain(at, c.r(800.0f, 3000.0f), c.r(0.003f, 0.01f), c.r(0.2f, 0.6f) * std::exp(-at / (c.len * 0.3f)));
    }
    // A second, smaller crack as the piece gives way.
    const float second = c.len * c.r(0.12f, 0.22f);
    c.noise(second, c.burst(Filter::bandpass, 1100, 0.9f, 0.0004f, 0.015f), 0.6f);
    c.modes(second, {{190, 0.06f, 0.4f}, {420, 0.035f, 0.2f}}, 0.7f);
}

void pickup_click(Ctx& c) {
    c.noise(0.003f, c.burst(Filter::highpass, 3000, 0.7f, 0.0001f, 0.0015f), 0.6f);
    c.modes(0.003f, {{3200, 0.006f, 0.6f}, {4700, 0.004f, 0.4f}}, 1.0f);
    const float second = std::min(0.045f, c.len * 0.4f);
    c.noise(second, c.burst(Filter::highpass, 3500, 0.7f, 0.0001f, 0.0015f), 0.45f);
    c.modes(second, {{3800, 0.005f, 0.6f}, {5600, 0.003f, 0.4f}}, 0.7f);
}

// ---- impacts -----------------------------------------------------------------------

void impact_stone(Ctx& c) {
    // The crack: a snap of bright noise and the short ring of a chip of stone.
    c.noise(0, c.burst(Filter::bandpass, 3000 * c.r(0.9f, 1.1f), 0.8f, 0.0002f, 0.005f, 2), 1.0f);
    c.noise(0, c.burst(Filter::highpass, 5000, 0.7f, 0.0002f, 0.0015f), 0.25f);
    const float chip = c.r(2600.0f, 3400.0f);
    c.modes(0, {{chip, 0.006f, 0.35f}, {chip * 1.47f, 0.004f, 0.25f}, {chip * 2.13f, 0.003f, 0.2f}}, 0.6f);
    ToneLayer body;
    body.env.attack = 0.001f;
    body.env.decay = 0.018f;
    body.contour = {{0.0f, 180.0f}, {0.5f, 120.0f}};
    c.tone(0, body, 0.3f);
    // Grit and chips pattering down after it.
    NoiseLayer dust = c.burst(Filter::bandpass, 2500, 0.8f, 0.004f, c.len * 0.15f, 2);
    dust.duration = c.len;
    c.noise(0.005f, dust, 0.12f);
    for (int i = 0; i < 30; ++i) {
        const float at = 0.004f + clustered(c, c.len * 0.15f, c.len * 0.85f);
        c.grain(at, c.r(1800.0f, 6500.0f), c.r(0.0008f, 0.0025f), c.r(0.15f, 0.5f) * std::exp(-at / (c.len * 0.35f)));
    }
}

void impact_dirt(Ctx& c) {
    // A dull thud: low noise and a falling low tone, nothing bright.
    c.noise(0, c.burst(Filter::lowpass, 420, 0.8f, 0.002f, 0.045f, 2), 1.0f);
    ToneLayer thud;
    thud.env.attack = 0.002f;
    thud.env.decay = 0.05f;
    thud.contour = {{0.0f, 85.0f}, {0.4f, 48.0f}};
    c.tone(0, thud, 0.9f);
    c.noise(0.003f, c.burst(Filter::bandpass, 700, 0.7f, 0.005f, 0.05f, 2), 0.25f);  // a puff of soil
    // Clods and crumbs falling back.
    for (int i = 0; i < 14; ++i) {
        const float at = 0.02f + clustered(c, c.len * 0.2f, c.len * 0.8f);
        c.noise(at, c.burst(Filter::lowpass, c.r(500.0f, 1200.0f), 0.8f, 0.001f, c.r(0.004f, 0.012f), 2),
                c.r(0.1f, 0.3f) * std::exp(-at / (c.len * 0.4f)));
    }
}

void impact_wood(Ctx& c) {
    // The knock, then the board ringing at its own few low modes.
    c.noise(0, c.burst(Filter::bandpass, 1600 * c.r(0.9f, 1.1f), 1.0f, 0.0003f, 0.005f), 0.9f);
    const float b = c.r(0.9f, 1.1f);
    c.modes(0, {{190 * b, 0.07f, 0.8f}, {420 * b, 0.05f, 0.5f}, {705 * b, 0.035f, 0.35f}, {1130 * b, 0.022f, 0.25f},
                {1680 * b, 0.012f, 0.15f}},
            1.0f);
    ToneLayer thump;
    thump.env.attack = 0.001f;
    thump.env.decay = 0.025f;
    thump.contour = {{0.0f, 120.0f}, {0.5f, 90.0f}};
    c.tone(0, thump, 0.4f);
    for (int i = 0; i < 6; ++i)  // splinters
        c.grain(0.003f + clustered(c, 0.02f, c.len * 0.5f), c.r(1200.0f, 3500.0f), c.r(0.001f, 0.003f), c.r(0.08f, 0.2f));
}

void impact_flesh(Ctx& c) {
    ToneLayer thump;
    thump.env.attack = 0.002f;
    thump.env.decay = 0.045f;
    thump.contour = {{0.0f, 110.0f}, {0.4f, 60.0f}};
    thump.partials = {{1.0f, 1.0f}, {2.0f, 0.25f}};
    c.tone(0, thump, 1.0f);
    c.noise(0, c.burst(Filter::lowpass, 650, 0.8f, 0.0015f, 0.035f, 2), 0.8f);
    // The wet part: a short squelch gliding down, and a few small smacks.
    NoiseLayer squelch = c.burst(Filter::bandpass, 0, 2.5f, 0, 0);
    squelch.env.bell = true;
    squelch.env.peak = 0.25f;
    squelch.duration = c.r(0.05f, 0.08f);
    squelch.fc_contour = {{0.0f, 1400.0f}, {1.0f, 500.0f}};
    squelch.stages = 2;
    c.noise(0.004f, squelch, 0.45f);
    for (int i = 0; i < 5; ++i)
        c.noise(0.008f + c.r(0.0f, 0.06f), c.burst(Filter::bandpass, c.r(700.0f, 1500.0f), 1.5f, 0.0008f, c.r(0.004f, 0.009f)),
                c.r(0.1f, 0.25f));
}

void ricochet(Ctx& c) {
    // The strike: a bright snap and a short metallic ring.
    c.noise(0, c.burst(Filter::highpass, 3000, 0.7f, 0.0002f, 0.003f), 0.9f);
    const float ring = c.r(2600.0f, 3600.0f);
    c.modes(0, {{ring, 0.02f, 0.5f}, {ring * 1.53f, 0.014f, 0.35f}, {ring * 2.31f, 0.009f, 0.25f}}, 0.6f);
    // The whine of the bullet tumbling away, sweeping down as it goes, and the
    // air rushing with it along the same sweep.
    const float from = c.r(3600.0f, 4800.0f), to = from * c.r(0.22f, 0.32f);
    ToneLayer whine;
    whine.duration = c.len * 0.92f;
    whine.env.bell = true;
    whine.env.peak = 0.12f;
    whine.contour = {{0.0f, from}, {1.0f, to}};
    whine.partials = {{1.0f, 1.0f}, {2.0f, 0.18f}};
    whine.vibrato_hz = c.r(30.0f, 40.0f);
    whine.vibrato_depth = 0.012f;
    c.tone(0.006f, whine, 0.55f);
    NoiseLayer air = c.burst(Filter::bandpass, 0, 6.0f, 0, 0);
    air.env.bell = true;
    air.env.peak = 0.1f;
    air.duration = c.len * 0.9f;
    air.fc_contour = {{0.0f, from}, {1.0f, to}};
    air.stages = 2;
    c.noise(0.006f, air, 0.5f);
}

void glass_shards(Ctx& c) {
    c.noise(0, c.burst(Filter::highpass, 3500, 0.7f, 0.0002f, 0.004f), 0.6f);
    // Shards landing: each a tiny high ring, most of them early.
    for (int i = 0; i < 70; ++i) {
        const float at = clustered(c, c.len * 0.2f, c.len * 0.9f);
        const float f = c.r(3200.0f, 9000.0f), d = c.r(0.006f, 0.025f);
        c.modes(at, {{f, d, 1.0f}, {f * c.r(1.3f, 1.8f), d * 0.5f, 0.4f}}, c.r(0.15f, 0.55f) * std::exp(-at / (c.len * 0.45f)));
    }
}

// Filtered noise that runs round the loop without a seam: a run `fade`
// seconds longer than the clip, whose run-on past the end is cross-faded
// (at equal power) into its start.
Samples looped_noise(Ctx& c, Filter filter, float fc, float q, int stages, float fade) {
    const size_t n = c.mix.samples().size();
    const size_t m = std::min(n, static_cast<size_t>(fade * static_cast<float>(c.fs)));
    Biquad f[3];
    stages = std::clamp(stages, 1, 3);
    for (int s = 0; s < stages; ++s) f[s].set(filter, fc * c.pitch, q, c.fs);
    Samples x(n + m);
    for (float& v : x) {
        v = c.r(-1.0f, 1.0f);
        for (int s = 0; s < stages; ++s) v = f[s].run(v);
    }
    Samples y(n);
    for (size_t i = 0; i < n; ++i) {
        if (i < m) {
            const float w = static_cast<float>(i) / static_cast<float>(m);
            y[i] = x[i] * std::sqrt(w) + x[i + n] * std::sqrt(1 - w);
        } else {
            y[i] = x[i];
        }
    }
    return y;
}

void fire_crackle(Ctx& c, float pops_per_second) {
    // Low hiss and roar that breathe a little, a whole number of times round
    // the loop so the breathing joins too.
    Samples hiss = looped_noise(c, Filter::lowpass, 700, 0.7f, 2, 0.05f);
    Samples roar = looped_noise(c, Filter::lowpass, 160, 0.7f, 2, 0.05f);
    const double cycles = std::max(1.0, std::round(c.len * 1.5)), phase = c.rng.value() * k_two_pi;
    for (size_t i = 0; i < hiss.size(); ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(hiss.size());
        const float breath = static_cast<float>(1 + 0.35 * std::sin(k_two_pi * cycles * u + phase));
        hiss[i] = (hiss[i] * 0.15f + roar[i] * 0.45f) * breath;
    }
    c.mix.add(0, hiss, 1.0f);
    // Pops, most small, a few big cracks with quick after-pops. They end
    // before the loop comes round, so the join is in the hiss alone.
    constexpr float k_longest_pop = 0.045f;
    const float room = std::max(0.0f, c.len - k_longest_pop);
    const int count = std::max(1, static_cast<int>(std::lround(pops_per_second * c.len)));
    for (int i = 0; i < count; ++i) {
        const float at = c.r(0.0f, room);
        const float size = c.rng.value();
        const float g = 0.3f + 0.7f * size * size;
        c.noise(at, c.burst(Filter::highpass, c.r(1800.0f, 6000.0f), 0.9f, 0.0002f, c.r(0.0008f, 0.003f)), g);
        if (size > 0.7f) {
            c.noise(at, c.burst(Filter::bandpass, c.r(600.0f, 1400.0f), 1.0f, 0.0003f, c.r(0.003f, 0.006f)), g * 0.8f);
            const int after = 1 + static_cast<int>(c.r(0.0f, 2.0f));
            for (int k = 0; k < after; ++k)
                c.noise(at + c.r(0.004f, 0.02f), c.burst(Filter::highpass, c.r(2000.0f, 5000.0f), 0.8f, 0.0002f, c.r(0.0006f, 0.002f)),
                        g * c.r(0.3f, 0.6f));
        }
    }
}

}  // namespace

void synthesize_clip(const ClipSynthParams& p, AudioClip& clip) {
    const bool loops = synth_kind_loops(p.kind);
    const float length = p.length > 0 ? p.length : default_clip_length(p.kind, p.empty);
    Ctx c(p, length, loops);
    c.len = c.mix.length();
    switch (p.kind) {
        case SynthKind::footstep_walk: footsteps(c, {1100, 0.035f, 1.0f, 90, 0.8f, 0.055f, 2000, 0.03f, 0.35f, 6}, p.steps); break;
        case SynthKind::footstep_run: footsteps(c, {1500, 0.028f, 1.0f, 100, 1.0f, 0.03f, 2400, 0.025f, 0.45f, 8}, p.steps); break;
        case SynthKind::footstep_side: footsteps(c, {900, 0.03f, 0.6f, 80, 0.5f, 0.02f, 1700, 0.09f, 0.45f, 10}, p.steps); break;
        case SynthKind::footstep_crouch: footsteps(c, {600, 0.05f, 0.7f, 70, 0.5f, 0.08f, 1100, 0.04f, 0.2f, 3}, p.steps); break;
        case SynthKind::rifle_shot:
            gunshot(c, {1.0f, 0.008f, 1200, 0.06f, 0.9f, 160, 45, 0.09f, 0.8f, 700, 0.25f, 0.3f, 0.06f, 0.12f});
            break;
        case SynthKind::pistol_shot:
            gunshot(c, {0.9f, 0.006f, 1800, 0.04f, 0.8f, 230, 80, 0.06f, 0.55f, 900, 0.15f, 0.22f, 0.04f, 0.15f});
            break;
        case SynthKind::suppressed_shot:
            // No supersonic crack: a dull puff, then the action cycling.
            gunshot(c, {0.0f, 0.0f, 600, 0.025f, 1.0f, 140, 60, 0.03f, 0.5f, 500, 0.05f, 0.1f, 0.025f, 0.55f});
            c.noise(0, c.burst(Filter::bandpass, 1200, 1.0f, 0.001f, 0.015f), 0.35f);
            break;
        case SynthKind::reload: reload(c, p.empty); break;
        case SynthKind::axe_swing: axe_swing(c); break;
        case SynthKind::bunny_call: bunny_call(c, p.calls); break;
        case SynthKind::explosion: explosion(c); break;
        case SynthKind::glass_break: glass_break(c); break;
        case SynthKind::wood_break: wood_break(c); break;
        case SynthKind::pickup_click: pickup_click(c); break;
        case SynthKind::impact_stone: impact_stone(c); break;
        case SynthKind::impact_dirt: impact_dirt(c); break;
        case SynthKind::impact_wood: impact_wood(c); break;
        case SynthKind::impact_flesh: impact_flesh(c); break;
        case SynthKind::ricochet: ricochet(c); break;
        case SynthKind::glass_shards: glass_shards(c); break;
        case SynthKind::fire_crackle: fire_crackle(c, p.pops); break;
    }
    Samples& s = c.mix.samples();
    if (!loops) {
        // End on silence, so that the end of the clip makes no click.
        const size_t fade = std::min(s.size(), static_cast<size_t>(0.004f * p.sample_rate));
        for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (float& v : s) v = std::clamp(v * (p.volume / peak), -1.0f, 1.0f);
    clip.sample_rate = p.sample_rate;
    clip.samples() = std::move(s);
}

size_t synth_sample_count(const ClipSynthParams& p) {
    const float length = p.length > 0 ? p.length : default_clip_length(p.kind, p.empty);
    return Mix::size_for(p.sample_rate, length);
}

void AudioClip::defer(const ClipSynthParams& params) {
    sample_rate = params.sample_rate;
    samples_.clear();
    pending_count_ = synth_sample_count(params);
    pending_ = std::make_shared<const ClipSynthParams>(params);
}

void AudioClip::fill_pending() const {
    AudioClip made;
    synthesize_clip(*pending_, made);
    pending_.reset();
    samples_ = std::move(made.samples_);
}

}  // namespace warren
