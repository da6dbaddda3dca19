#pragma once
// The renderer's shaders. Each is written once in the common subset of GLSL
// 3.30 and GLSL ES 3.00; shader_source puts the right first lines in front.

#include <string>

#include "engine/render/draw_list.h"

namespace warren::gl_shaders {

enum class Program { lit, shadow_depth, immediate, sky, upscale, billboard };
const char* program_name(Program p);

// What a program is compiled with: each choice is made by the preprocessor,
// so a cheaper variant leaves the work out instead of branching round it.
struct Variant {
    // The lit program.
    int shadow_taps = 9;        // samples of the shadow map its filter takes per pixel: 1, 4 or 9
    bool cutout = false;        // cuts away pixels of low alpha (for cutout materials only)
    int lamps = k_max_draw_lights;  // most point and spot lights it adds up (the arrays hold k_max_lights)
    bool highlights = true;     // the sun's and the lamps' shiny highlights
    bool per_vertex = false;    // the fog and the shadow map's coordinates worked out per vertex, not per pixel
    // The sky: the sun's glow and a dither over the gradient; without, the
    // gradient and the sun's disc.
    bool sky_glow = true;
};

// The complete source of one stage (vertex: true) for desktop GL 3.3 core or
// GLES 3.0.
std::string shader_source(Program p, bool vertex, bool gles, const Variant& v = {});

// Most point and spot lights one surface takes (the size of the lit
// program's light arrays).
inline constexpr int k_max_lights = k_max_draw_lights;

}  // namespace warren::gl_shaders
