/*
 * Holds the GLSL text of the renderer's programs as string constants and joins the pieces into
 * complete stage sources; it makes no GL calls and keeps no state. shader_source picks a vertex or
 * fragment body by program and puts the version line, the variant's defines and, for fragments,
 * the colour helpers in front. The two stages of a program meet only through matching names:
 * outputs and inputs such as v_world, and uniforms declared in both. Attribute locations and
 * uniform names are also the contract with the code that fills them. Shading works in linear
 * colour, and to_srgb encodes the result last.
 */
#include "engine/render/gl_shaders.h"

#include <algorithm>

#include "engine/core/log.h"

namespace warren::gl_shaders {

// The fragment source spells the array size as a literal 8 while LAMPS is clamped to k_max_lights,
// so a larger constant alone would let the lamp loop index past the arrays.
static_assert(k_max_lights == 8, "the lit program's light arrays hold 8");

namespace {

// Colour helpers every fragment shader shares. Textures are sRGB and the GPU
// turns them linear when sampling; colours arrive linear; the output is sRGB.
const char* k_colour = R"(
vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(clamp(c, vec3(0.0), vec3(1.0)), vec3(1.0 / 2.2)); }
// A filmic curve: bright light rolls off instead of clipping to white.
vec3 tonemap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
// Exponential-squared fog by distance in metres.
vec3 apply_fog(vec3 c, vec4 fog, float dist) {
    float f = exp(-(fog.w * dist) * (fog.w * dist));
    return mix(fog.rgb, c, f);
}
)";

// The model matrix arrives as four columns, one per attribute, so each instance can bring its own.
// Example for the normal: with a scale of 2 along x, s2.x is 4, so the normal's x is divided by 4
// and then doubled by the matrix, ending at half, as a surface stretched along x needs. The floor
// of 1e-12 avoids dividing by zero when an axis is scaled to nothing. v_normal leaves here
// unnormalised, and the fragment stage normalises it after interpolation.
const char* k_lit_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
#if PER_VERTEX
uniform mat4 u_shadow_matrix;
uniform vec3 u_shadow_params;
uniform vec3 u_camera_position;
uniform vec4 u_fog;
out vec3 v_shadow;   // where the point lies in the shadow map
out float v_fog;     // how much of the surface's colour the fog leaves
#endif
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    vec4 world = model * vec4(a_position, 1.0);
    // Normals through the inverse transpose of a scaled rotation: R * S^-1,
    // which is M * S^-2 since M = R * S.
    vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz), dot(model[2].xyz, model[2].xyz));
    v_normal = mat3(model) * (a_normal / max(s2, vec3(1e-12)));
    v_world = world.xyz;
    v_uv = a_uv;
#if PER_VERTEX
    // The shadow map's projection is orthographic, so its coordinates
    // interpolate exactly; the fog changes slowly enough over a triangle.
    vec3 n = normalize(v_normal);
    v_shadow = (u_shadow_matrix * vec4(world.xyz + n * u_shadow_params.z, 1.0)).xyz;
    float d = u_fog.w * length(u_camera_position - world.xyz);
    v_fog = exp(-d * d);
#endif
    gl_Position = u_view_projection * world;
}
)";

// The normal is flipped on back faces first, since the world UV axis, the ambient blend and the
// lamps all depend on it. Unlit surfaces return early, with fog but no tone mapping or exposure.
// Lamps fall off as (1 - r²)², which is 0.5625 at half range and reaches zero smoothly at the
// range. A spot's soft rim takes the outer quarter of the cosine span: a 45 degree cone is full up
// to about 19.5 degrees off its axis and dark at 22.5. Emission is added after the tone curve, so
// exposure does not scale it.
const char* k_lit_fragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
#if PER_VERTEX
in vec3 v_shadow;
in float v_fog;
#endif
out vec4 o_color;
uniform sampler2D u_texture;
uniform vec4 u_color;            // linear rgb, alpha
uniform vec4 u_tiling_offset;
uniform int u_world_uv;
uniform int u_lit;
uniform float u_cutoff;          // alpha below this is cut away (0: nothing is)
uniform float u_smoothness;
uniform vec3 u_emission;         // linear
uniform vec3 u_camera_position;
uniform vec3 u_ambient_sky;      // linear, times the intensity
uniform vec3 u_ambient_ground;
uniform vec4 u_fog;              // linear rgb, density per metre
uniform float u_exposure;
uniform vec3 u_sun_direction;    // the way the sunlight travels
uniform vec3 u_sun_color;        // linear, times the intensity; zero without a sun
uniform int u_shadows;           // 1: this surface takes the sun's shadow
uniform highp sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix;    // world to shadow-map [0, 1] coordinates
uniform vec3 u_shadow_params;    // texel size, depth bias, normal offset in metres
uniform int u_light_count;
uniform vec4 u_light_position[8];  // xyz, range in metres
uniform vec4 u_light_color[8];     // linear rgb times intensity, type (1 point, 2 spot)
uniform vec4 u_light_spot[8];      // direction xyz, cosine of the half cone

float sun_shadow(vec3 n) {
#if PER_VERTEX
    vec3 c = v_shadow;
#else
    vec4 s = u_shadow_matrix * vec4(v_world + n * u_shadow_params.z, 1.0);
    vec3 c = s.xyz / s.w;
#endif
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    // Each tap compares the four nearest texels and blends them (the map's
    // linear filter), so even one tap has a soft edge a texel wide.
    float depth = c.z - u_shadow_params.y;
#if SHADOW_TAPS == 1
    float lit = texture(u_shadow_map, vec3(c.xy, depth));
#elif SHADOW_TAPS == 4
    float sum = 0.0;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            sum += texture(u_shadow_map, vec3(c.xy + (vec2(float(x), float(y)) - 0.5) * u_shadow_params.x, depth));
    float lit = sum / 4.0;
#else
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(u_shadow_map, vec3(c.xy + vec2(float(x), float(y)) * u_shadow_params.x, depth));
    float lit = sum / 9.0;
#endif
    // Fade out towards the edge of the shadowed area instead of a hard line.
    vec2 edge = min(c.xy, 1.0 - c.xy);
    float fade = clamp(min(edge.x, edge.y) * 20.0, 0.0, 1.0);
    return mix(1.0, lit, fade);
}

void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec2 uv = v_uv;
    if (u_world_uv == 1) {
        vec3 a = abs(n);
        uv = (a.y >= a.x && a.y >= a.z) ? v_world.xz : ((a.x >= a.z) ? v_world.zy : v_world.xy);
    }
    uv = uv * u_tiling_offset.xy + u_tiling_offset.zw;
    vec4 albedo = texture(u_texture, uv) * u_color;
#if ALPHA_CUTOUT
    // Only cutout materials take this program: a shader that may discard
    // loses the depth test before shading, which spares what is hidden.
    if (albedo.a < u_cutoff) discard;
#endif
#if PER_VERTEX
    #define FOGGED(c) mix(u_fog.rgb, c, v_fog)
#else
    float dist = length(u_camera_position - v_world);
    #define FOGGED(c) apply_fog(c, u_fog, dist)
#endif
    if (u_lit == 0) {
        o_color = vec4(to_srgb(FOGGED(albedo.rgb + u_emission)), albedo.a);
        return;
    }
    vec3 light = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5);
    vec3 highlight = vec3(0.0);
#if HIGHLIGHTS
    vec3 view = normalize(u_camera_position - v_world);
    float shininess = exp2(10.0 * u_smoothness + 1.0);
    float shine_strength = 0.02 + 0.6 * u_smoothness * u_smoothness;
#endif

    vec3 l = -u_sun_direction;
    float ndl = dot(n, l);
    if (ndl > 0.0 && dot(u_sun_color, u_sun_color) > 0.0) {
        float sh = u_shadows == 1 ? sun_shadow(n) : 1.0;
        light += u_sun_color * ndl * sh;
#if HIGHLIGHTS
        vec3 h = normalize(l + view);
        highlight += u_sun_color * (sh * shine_strength * pow(max(dot(n, h), 0.0), shininess) * ndl);
#endif
    }
    for (int i = 0; i < LAMPS; ++i) {
        if (i >= u_light_count) break;
        vec3 to_light = u_light_position[i].xyz - v_world;
        float d = length(to_light);
        float range = u_light_position[i].w;
        if (d >= range) continue;
        vec3 ld = to_light / max(d, 1e-4);
        float r = d / range;
        float atten = (1.0 - r * r);
        atten *= atten;
        if (u_light_color[i].w > 1.5) {
            float c = dot(-ld, u_light_spot[i].xyz);
            float outer = u_light_spot[i].w;
            atten *= clamp((c - outer) / max((1.0 - outer) * 0.25, 1e-4), 0.0, 1.0);
        }
        float nl = max(dot(n, ld), 0.0);
        light += u_light_color[i].rgb * (nl * atten);
#if HIGHLIGHTS
        vec3 h = normalize(ld + view);
        highlight += u_light_color[i].rgb * (atten * shine_strength * pow(max(dot(n, h), 0.0), shininess) * nl);
#endif
    }
    vec3 c = tonemap((albedo.rgb * light + highlight) * u_exposure) + u_emission;
    o_color = vec4(to_srgb(FOGGED(c)), albedo.a);
}
)";

// Places vertices with the same formula and attribute locations as the lit vertex stage, so a mesh
// and its instance matrices can be fed to both in one layout; change them together. UVs are not
// read, so a material's cutout holes have no effect on the depth drawn here.
const char* k_depth_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform mat4 u_view_projection;
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    gl_Position = u_view_projection * (model * vec4(a_position, 1.0));
}
)";

// The colour is a constant because the result that counts is the depth, which the GPU takes from
// gl_Position without help from this stage.
const char* k_depth_fragment = R"(
out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// Positions are already in world space, so there is no model matrix. The vertex colour is passed
// on still in sRGB: it is interpolated that way and made linear per pixel in the fragment stage.
const char* k_immediate_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_projection;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_world = a_position;
    gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

// Additive output carries its alpha and fog already multiplied into the colour and writes alpha 1,
// so the blend must not need the source alpha again. With alpha 0.5, a fog density of 0.01 and a
// distance of 100 metres, f is exp(-1), about 0.37, and the glow adds about 0.18 of its colour.
// The scaling comes after to_srgb, so it acts on encoded values. A cutoff of 0 discards nothing.
const char* k_immediate_fragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec3 v_world;
out vec4 o_color;
uniform sampler2D u_texture;
uniform vec4 u_color;            // linear rgb, alpha
uniform float u_cutoff;
uniform int u_additive;          // 1: the colour is added, scaled by its alpha
uniform vec4 u_fog;
uniform vec3 u_camera_position;
void main() {
    vec4 c = texture(u_texture, v_uv) * u_color * vec4(to_linear(v_color.rgb), v_color.a);
    if (c.a < u_cutoff) discard;
    float dist = length(u_camera_position - v_world);
    if (u_additive == 1) {
        // Glows fade into fog rather than taking its colour.
        float f = exp(-(u_fog.w * dist) * (u_fog.w * dist));
        o_color = vec4(to_srgb(c.rgb) * c.a * f, 1.0);
    } else {
        o_color = vec4(to_srgb(apply_fog(c.rgb, u_fog, dist)), c.a);
    }
}
)";

// Billboards, one instance each: the corner comes from the vertex number of
// a four-vertex strip, the rest from the instance (engine/render/billboard.h).
const char* k_billboard_vertex = R"(
layout(location = 0) in vec3 a_center;
layout(location = 1) in vec2 a_size;
layout(location = 2) in float a_rotation;   // degrees about the view axis
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec3 a_axis;        // zero: faces the camera; else its height runs along it
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;
uniform vec3 u_camera_right;
uniform vec3 u_camera_up;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec3 right, up;
    if (dot(a_axis, a_axis) > 1e-12) {
        up = normalize(a_axis);
        right = cross(up, u_camera_position - a_center);
        float len = length(right);
        right = len > 1e-6 ? right / len : u_camera_right;
    } else {
        float r = radians(a_rotation);
        float c = cos(r), s = sin(r);
        right = u_camera_right * c + u_camera_up * s;
        up = u_camera_up * c - u_camera_right * s;
    }
    vec3 p = a_center + right * ((corner.x - 0.5) * a_size.x) + up * ((corner.y - 0.5) * a_size.y);
    v_uv = corner;
    v_color = a_color;
    v_world = p;
    gl_Position = u_view_projection * vec4(p, 1.0);
}
)";

// Needs no vertex buffer: vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one triangle
// that covers the whole screen without a diagonal seam. Depth is exactly 1, the far plane, so
// where depth testing is on, the comparison has to accept equality for the sky to pass over a
// buffer cleared to 1.
const char* k_sky_vertex = R"(
out vec2 v_ndc;
#if SKY_GLOW == 0
uniform mat4 u_inverse_view_projection;
out vec3 v_ray;
#endif
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
#if SKY_GLOW == 0
    // From the near plane to the far one: affine across the screen, so the
    // corners' rays interpolate exactly and each pixel only normalises its own.
    vec4 a = u_inverse_view_projection * vec4(p, -1.0, 1.0);
    vec4 b = u_inverse_view_projection * vec4(p, 1.0, 1.0);
    v_ray = b.xyz / b.w - a.xyz / a.w;
#endif
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sun's colour is divided by its brightest channel, so only its hue tints the disc: (4, 2, 1)
// becomes (1, 0.5, 0.25), and a stronger sun looks no bigger. The floor of 1e-4 keeps a zero
// colour at zero instead of dividing by zero. The step cuts the sun off just below the horizon, at
// a dir.y of -0.02. No exposure or tone curve is applied here.
const char* k_sky_fragment = R"(
in vec2 v_ndc;
out vec4 o_color;
uniform mat4 u_inverse_view_projection;
uniform vec3 u_sky_top;      // linear
uniform vec3 u_sky_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;    // linear, zero without a sun
#if SKY_GLOW == 0
in vec3 v_ray;
#endif
void main() {
#if SKY_GLOW
    vec4 a = u_inverse_view_projection * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_inverse_view_projection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
#else
    vec3 dir = normalize(v_ray);
#endif
    vec3 c;
    if (dir.y >= 0.0) c = mix(u_sky_horizon, u_sky_top, pow(dir.y, 0.55));
    else c = mix(u_sky_horizon, u_ground, smoothstep(0.0, 0.5, -dir.y));
    float s = max(dot(dir, -u_sun_direction), 0.0);
    float m = max(max(u_sun_color.r, u_sun_color.g), max(u_sun_color.b, 1e-4));
    vec3 sun = u_sun_color / m;
#if SKY_GLOW
    c += sun * (pow(s, 2000.0) * 6.0 + pow(s, 60.0) * 0.25 + pow(s, 6.0) * 0.08) * step(0.0, dir.y + 0.02);
    // A little noise hides the bands of an 8-bit gradient.
    float dither = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) - 0.5;
    o_color = vec4(to_srgb(c) + vec3(dither / 255.0), 1.0);
#else
    // The sun's disc alone, without its glow or the dither.
    c += sun * (pow(s, 2000.0) * 6.0) * step(0.0, dir.y + 0.02);
    o_color = vec4(to_srgb(c), 1.0);
#endif
}
)";

// The scene drawn at a lower resolution, stretched over the target (with
// the sky's full-screen triangle) and filtered linearly.
const char* k_upscale_fragment = R"(
in vec2 v_ndc;
out vec4 o_color;
uniform sampler2D u_source;
void main() { o_color = texture(u_source, v_ndc * 0.5 + 0.5); }
)";

}  // namespace

// Returns string literals, so the caller has nothing to free.
const char* program_name(Program p) {
    switch (p) {
        case Program::lit: return "lit";
        case Program::shadow_depth: return "shadow_depth";
        case Program::immediate: return "immediate";
        case Program::sky: return "sky";
        case Program::upscale: return "upscale";
        case Program::billboard: return "billboard";
    }
    // Reached only by a value outside the enum; having no default case lets a compiler that checks
    // enum switches report a program left out.
    return "?";
}

// Build both stages of a program with the same variant: per_vertex, for one, decides whether
// v_shadow and v_fog exist, and a fragment stage that reads them will not link with a vertex stage
// that lacks them.
std::string shader_source(Program p, bool vertex, bool gles, const Variant& v) {
    // GLSL wants the version line before everything else. ES gives fragment floats no default
    // precision, and stating highp in both stages also makes the uniforms they share agree, which
    // linking requires.
    std::string s = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    auto define = [&](const char* name, int value) { s += str("#define ", name, " ", value, "\n"); };
    if (p == Program::lit) {
        // The shader tests for 1 and 4; another value falls through to the nine-tap filter.
        define("SHADOW_TAPS", v.shadow_taps);
        define("ALPHA_CUTOUT", v.cutout ? 1 : 0);
        // Bounds the loop at compile time: 12 becomes 8, and -1 becomes 0, which leaves the lamps
        // out. At run time u_light_count can only end it sooner.
        define("LAMPS", std::clamp(v.lamps, 0, k_max_lights));
        define("HIGHLIGHTS", v.highlights ? 1 : 0);
        define("PER_VERTEX", v.per_vertex ? 1 : 0);
    }
    // The upscale program shares the sky's vertex stage, without the rays.
    if (p == Program::sky || p == Program::upscale) define("SKY_GLOW", p == Program::upscale || v.sky_glow ? 1 : 0);
    // Each Program value needs a case below, because a null body cannot be appended.
    const char* body = nullptr;
    switch (p) {
        case Program::lit: body = vertex ? k_lit_vertex : k_lit_fragment; break;
        case Program::shadow_depth: body = vertex ? k_depth_vertex : k_depth_fragment; break;
        case Program::immediate: body = vertex ? k_immediate_vertex : k_immediate_fragment; break;
        case Program::sky: body = vertex ? k_sky_vertex : k_sky_fragment; break;
        // The fragment stage reads only v_ndc, mapping -1..1 to texture coordinates 0..1.
        case Program::upscale: body = vertex ? k_sky_vertex : k_upscale_fragment; break;
        // Shares the immediate fragment stage, so v_uv, v_color and v_world must keep their names
        // and types in both vertex stages, and uniforms such as u_cutoff and u_additive apply to
        // billboards too.
        case Program::billboard: body = vertex ? k_billboard_vertex : k_immediate_fragment; break;
    }
    // The helpers go before the body because GLSL functions must be declared before they are
    // called; no vertex stage calls them.
    if (!vertex) s += k_colour;
    s += body;
    return s;
}

}  // namespace warren::gl_shaders
