/*
 * Maps quality levels to draw settings and steers the automatic choice. Measured frame times are
 * smoothed, two timers note how long they stay over or well under the budget, and these move an
 * index along a fixed ladder of rungs. The choice is then read from that rung.
 */
#include "engine/render/render_quality.h"

#include <algorithm>
#include <cmath>

namespace warren {

namespace {

// The index is the rung, dearest first. Neighbours differ in the level or the scale, not both:
// rung 2 to 3 keeps 0.7 and drops high to medium.
constexpr QualityController::Rung k_ladder[] = {
    {RenderQuality::high, 1.0f},   {RenderQuality::high, 0.85f}, {RenderQuality::high, 0.7f},
    {RenderQuality::medium, 0.7f}, {RenderQuality::medium, 0.6f}, {RenderQuality::low, 0.6f},
    {RenderQuality::low, 0.5f},    {RenderQuality::low, 0.4f},
};
constexpr int k_rungs = static_cast<int>(sizeof k_ladder / sizeof k_ladder[0]);

constexpr float k_smoothing_seconds = 0.25f;
// A frame counts for at most this long towards the timers, so a stall of
// seconds weighs like one slow frame.
constexpr float k_longest_counted = 0.1f;
// The longest wait under budget before trying a rung that failed again.
constexpr float k_longest_wait = 32.0f;

}  // namespace

std::optional<RenderQuality> parse_render_quality(std::string_view text) {
    // The position in this list is cast straight to the enum, so the names must stay in the enum's
    // order.
    const std::vector<std::string> names = EnumNames<RenderQuality>::names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<RenderQuality>(i);
    return std::nullopt;
}

const char* render_quality_name(RenderQuality q) {
    switch (q) {
        case RenderQuality::automatic: return "auto";
        case RenderQuality::low: return "low";
        case RenderQuality::medium: return "medium";
        case RenderQuality::high: return "high";
    }
    return "?";
}

DrawQuality quality_preset(RenderQuality level) {
    switch (level) {
        case RenderQuality::low:
            return {.level = RenderQuality::low,
                    .shadow_taps = 1,
                    .shadow_map_size = 512,
                    .max_lights = 1,
                    .front_to_back = true,
                    .resolution_scale = 0.5f,
                    .highlights = false,
                    .sharp_textures = false,
                    .sky_glow = false,
                    .coarse_meshes = true,
                    .decorative_particles = 0.5f};
        case RenderQuality::medium:
            return {.level = RenderQuality::medium,
                    .shadow_taps = 4,
                    .shadow_map_size = 1024,
                    .max_lights = 4,
                    .front_to_back = true,
                    .resolution_scale = 0.65f};
        case RenderQuality::automatic:
        case RenderQuality::high:
            break;
    }
    return {.level = RenderQuality::high,
            .shadow_taps = 9,
            .shadow_map_size = 2048,
            .max_lights = k_max_draw_lights,
            .front_to_back = false,
            .resolution_scale = 1.0f};
}

void QualityController::set_target_frame_rate(int fps) { budget_ = 1.0f / static_cast<float>(fps > 0 ? fps : 60); }

void QualityController::add_frame(float seconds) {
    // Written as a negated comparison so that a NaN, which fails every comparison, is turned away
    // too.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return;
    // Twice the budget is slow enough to tell; more would let one stall hold
    // the smoothed time up for seconds.
    const float sample = std::min(seconds, 2 * budget_);
    const float counted = std::min(seconds, k_longest_counted);
    if (!has_smoothed_) {
        smoothed_ = sample;
        has_smoothed_ = true;
    } else {
        // The weight follows the time passed, so smoothing acts alike at any frame rate: a 1/60 s
        // frame moves it about 6% of the way, a counted 0.1 s about 33%.
        smoothed_ += (sample - smoothed_) * (1.0f - std::exp(-counted / k_smoothing_seconds));
    }
    // Between 70% and 100% of the budget both timers stay at zero and the rung holds; at 60 fps
    // that is about 11.7 to 16.7 ms.
    slow_for_ = smoothed_ > budget_ ? slow_for_ + counted : 0;
    fast_for_ = smoothed_ < budget_ * k_room ? fast_for_ + counted : 0;
    since_change_ += counted;
    if (slow_for_ >= k_slow_seconds && rung_ + 1 < k_rungs) {
        // A rung climbed to moments ago that proved too slow is tried again
        // only after twice as long each time, so the choice does not swing.
        const bool climb_failed = last_change_up_ && since_change_ < k_slow_seconds + k_fast_seconds;
        // Failed climbs make the wait 4, 8, 16, then 32 seconds; any other step down sets it back
        // to 2.
        fast_needed_ = climb_failed ? std::min(fast_needed_ * 2, k_longest_wait) : k_fast_seconds;
        ++rung_;
        last_change_up_ = false;
        slow_for_ = fast_for_ = since_change_ = 0;
    } else if (fast_for_ >= fast_needed_ && rung_ > 0) {
        --rung_;
        last_change_up_ = true;
        slow_for_ = fast_for_ = since_change_ = 0;
    }
}

DrawQuality QualityController::choice() const {
    DrawQuality q = quality_preset(k_ladder[rung_].level);
    // The rung's scale replaces the preset's own: rung 3 draws medium at 0.7, not 0.65.
    q.resolution_scale = k_ladder[rung_].resolution_scale;
    return q;
}

int QualityController::rung_count() { return k_rungs; }

QualityController::Rung QualityController::rung_at(int index) { return k_ladder[std::clamp(index, 0, k_rungs - 1)]; }

// The budget is kept, as it is a setting and not a measurement.
void QualityController::reset() {
    smoothed_ = 0;
    has_smoothed_ = false;
    slow_for_ = fast_for_ = since_change_ = 0;
    fast_needed_ = k_fast_seconds;
    last_change_up_ = false;
    rung_ = 0;
}

}  // namespace warren
