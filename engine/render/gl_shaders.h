#pragma once
// The renderer's shaders. Each is written once in the common subset of GLSL
// 3.30 and GLSL ES 3.00; shader_source puts the right first lines in front.

#include <string>

#include "engine/render/draw_list.h"

namespace warren::gl_shaders {

enum class Program { lit, shadow_depth, immediate, sky, upscale, billboard };
const char* program_name(Program p);

// The complete source of one stage (vertex: true) for desktop GL 3.3 core or
// GLES 3.0. For the lit program, `shadow_taps` (1, 4 or 9) is how many
// samples of the shadow map its filter takes per pixel, and `cutout` makes
// the variant that cuts away pixels of low alpha (for cutout materials only).
std::string shader_source(Program p, bool vertex, bool gles, int shadow_taps = 9, bool cutout = false);

// Most point and spot lights one surface takes (the size of the lit
// program's light arrays).
inline constexpr int k_max_lights = k_max_draw_lights;

}  // namespace warren::gl_shaders
