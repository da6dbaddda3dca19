#pragma once
// The renderer's shaders. Each is written once in the common subset of GLSL
// 3.30 and GLSL ES 3.00; shader_source puts the right first lines in front.

#include <string>

namespace warren::gl_shaders {

enum class Program { lit, shadow_depth, immediate, sky };
inline constexpr Program k_programs[] = {Program::lit, Program::shadow_depth, Program::immediate, Program::sky};
const char* program_name(Program p);

// The complete source of one stage (vertex: true) for desktop GL 3.3 core or
// GLES 3.0.
std::string shader_source(Program p, bool vertex, bool gles);

// Most point and spot lights one surface takes.
inline constexpr int k_max_lights = 8;

}  // namespace warren::gl_shaders
