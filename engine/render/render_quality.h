#pragma once
// Render quality: what each level draws with, and the automatic mode that
// picks a level and a resolution scale from the frame times it is fed.
//
//   level    shadow taps  shadow map  lights per draw  front to back  resolution
//   low      1            512         1                yes            50%
//   medium   4            1024        4                yes            65%
//   high     9            2048        8                no             100%
//
// Low is cheap by design as well: no shiny highlights (its lit shader is
// compiled without them and with a single lamp), bilinear textures without
// anisotropy, a plain sky gradient with the sun's disc, the round primitives
// in fewer triangles, and half of the particles that only decorate. None of
// it changes what happens in the game.
//
// The automatic mode starts at high and full resolution. When the frames stay
// slower than the budget (1 / the target frame rate; 60 without one) for a
// second it steps down its ladder: first the resolution scale, then the level
// (high 100%, 85%, 70%; medium 70%, 60%; low 60%, 50%, 40%), one of the two
// at a time, so every rung costs less than the one above. When they stay under
// 70% of the budget for two seconds it steps back up one rung; a rung that
// proves too slow again right after the climb waits twice as long each time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/scene/reflect.h"

namespace warren {

template <>
struct EnumNames<RenderQuality> {
    static std::vector<std::string> names() { return {"auto", "low", "medium", "high"}; }
};

// "auto", "low", "medium" or "high"; nothing for any other text.
std::optional<RenderQuality> parse_render_quality(std::string_view text);
const char* render_quality_name(RenderQuality q);

// What a level draws with at its own resolution scale. `automatic` gives high.
DrawQuality quality_preset(RenderQuality level);

class QualityController {
public:
    struct Rung {
        RenderQuality level;
        float resolution_scale;
    };
    static constexpr float k_slow_seconds = 1.0f;  // over budget this long: a rung down
    static constexpr float k_fast_seconds = 2.0f;  // under k_room of the budget this long: a rung up
    static constexpr float k_room = 0.7f;

    // Frames per second to hold; 0 or less means none, which holds 60.
    void set_target_frame_rate(int fps);
    float budget_seconds() const { return budget_; }

    // One frame's work in seconds: from its start until its picture is done,
    // without waiting for the display. Not-a-number and negative times are
    // skipped. A long stall (a level load) counts as one slow frame, so it
    // alone never moves the choice.
    void add_frame(float seconds);

    // The choice for the next frame: the quality level's preset with the
    // rung's resolution scale.
    DrawQuality choice() const;
    int rung() const { return rung_; }  // 0 at the top (high, full resolution)
    static int rung_count();
    static Rung rung_at(int index);

    // Back to the top of the ladder with nothing measured.
    void reset();

private:
    float budget_ = 1.0f / 60.0f;
    float smoothed_ = 0;    // seconds, frame times smoothed over about a quarter second
    bool has_smoothed_ = false;
    float slow_for_ = 0;    // seconds the smoothed time has stayed over the budget
    float fast_for_ = 0;    // seconds it has stayed under k_room of the budget
    float fast_needed_ = k_fast_seconds;  // grows while climbs keep failing
    float since_change_ = 0;
    bool last_change_up_ = false;
    int rung_ = 0;
};

}  // namespace warren
