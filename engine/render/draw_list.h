#pragma once
// The draw list: everything one frame draws, gathered from the scene by
// RenderSystem in plain data. A backend (OpenGL, or the null backend of the
// tests) draws or records it and never looks at the scene itself.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/billboard.h"
#include "engine/render/color.h"
#include "engine/render/matrix.h"

namespace warren {

class Mesh;
class Material;
class GameObject;

struct DrawCamera {
    Vector3 position;
    Quaternion rotation;
    Matrix4 view, projection;
    float field_of_view = 60, near_clip = 0.1f, far_clip = 500, aspect = 16.0f / 9.0f;
    bool clear_to_sky = true;
    Color background{0.45f, 0.6f, 0.8f};
    Ref<GameObject> object;
};

// Sky, ambient light and fog (sRGB colours).
struct DrawEnvironment {
    Color sky_top{0.25f, 0.45f, 0.8f};
    Color sky_horizon{0.75f, 0.85f, 0.95f};
    Color ground{0.35f, 0.33f, 0.3f};
    Color ambient_sky{0.55f, 0.65f, 0.8f};
    Color ambient_ground{0.35f, 0.3f, 0.25f};
    float ambient_intensity = 0.6f;
    Color fog_color{0.75f, 0.82f, 0.9f};
    float fog_density = 0.004f;  // per metre, exponential squared
    float exposure = 1.0f;
};

enum class LightType : uint8_t { directional, point, spot };

// Render quality. `automatic` is a setting only (RenderSettings::quality, the
// command line): the frame itself is always drawn at one of the three levels.
enum class RenderQuality : uint8_t { automatic, low, medium, high };

// What one frame is drawn with: a quality level's choices (render_quality.h),
// the resolution scale possibly lowered further by the automatic mode.
struct DrawQuality {
    RenderQuality level = RenderQuality::high;
    int shadow_taps = 9;          // shadow-map samples per pixel: 1, 4 or 9
    int shadow_map_size = 2048;   // texels along a side of the sun's shadow map
    int max_lights = 8;           // point and spot lights per draw, at most k_max_draw_lights
    bool front_to_back = false;   // opaque meshes are listed (and drawn) nearest first
    float resolution_scale = 1;   // the scene is drawn at this fraction of the target's pixels, then upscaled
    bool highlights = true;       // shiny highlights of the sun and the lamps on lit surfaces
    bool sharp_textures = true;   // anisotropic, trilinear texture filtering; false: bilinear from the nearest mip level
    bool sky_glow = true;         // the sun's glow in the sky and a dither over its gradient
    bool coarse_meshes = false;   // meshes with a coarse version (Mesh::coarse) are drawn with it
    // Of the particles that only decorate (that collide with nothing, so
    // their landings change nothing), the fraction drawn, 0..1. Every
    // particle still lives and moves the same: only the drawing thins out.
    float decorative_particles = 1;
};

// Most point and spot lights one draw takes.
inline constexpr int k_max_draw_lights = 8;

struct DrawLight {
    LightType type = LightType::point;
    Vector3 position;
    Vector3 direction{0, 0, 1};  // where it shines (directional and spot)
    Color color = Color::white();  // sRGB colour; intensity is separate
    float intensity = 1;
    float range = 10;         // metres (point and spot)
    float spot_angle = 30;    // full cone angle, degrees
    bool shadows = false;     // only the first directional light casts them
};

struct MeshDraw {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    int submesh = 0;
    Matrix4 model;
    bool cast_shadows = true;
    bool receive_shadows = true;
    bool visible = true;  // in the camera's view; false: drawn into the shadow map only
    float distance = 0;  // from the camera, metres (transparent ones draw far to near)
    Ref<GameObject> object;
    // The point and spot lights whose range reaches the mesh's bounding
    // sphere (indices into DrawList::lights, ascending), at most the quality's
    // max_lights; those reaching deepest into the sphere win when more reach it.
    uint8_t light_count = 0;
    uint16_t lights[k_max_draw_lights] = {};
};

// Camera-facing strips and text, already in world space.
struct ImmediateVertex {
    Vector3 position;
    Vector2 uv;
    Color color;
};

enum class ImmediateKind : uint8_t { line, text };

struct ImmediateBatch {
    ImmediateKind kind = ImmediateKind::line;
    const Material* material = nullptr;
    uint32_t first_index = 0, index_count = 0;
    float distance = 0;
    bool overlay = false;    // drawn last, over everything, without the depth test
    Ref<GameObject> object;  // none for debug lines
};

// Every billboard of one material this frame: one instanced draw. In the
// order their materials first came; an alpha-blended batch is sorted far to
// near, an additive one needs no order.
struct BillboardBatch {
    const Material* material = nullptr;
    uint32_t first = 0, count = 0;  // into DrawList::billboards
    float distance = 0;             // metres from the camera to the farthest one: its place among the transparent draws
};

struct DrawList {
    uint64_t frame = 0;
    int width = 1280, height = 720;  // pixels of the target
    float shadow_distance = 40;      // metres from the camera that take the sun's shadow
    bool has_camera = false;
    DrawQuality quality;
    DrawCamera camera;
    DrawEnvironment environment;
    std::vector<DrawLight> lights;
    std::vector<MeshDraw> meshes;
    // Decals (engine/render/decal.h) in view, in the order they were enabled:
    // Decal::quad() placed by `model`, whose scale holds the decal's size;
    // drawn after the opaque surfaces, blended, casting no shadow.
    std::vector<MeshDraw> decals;
    std::vector<ImmediateVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<ImmediateBatch> immediate;
    std::vector<Billboard> billboards;
    std::vector<BillboardBatch> billboard_batches;

    void clear() {
        has_camera = false;
        lights.clear();
        meshes.clear();
        decals.clear();
        vertices.clear();
        indices.clear();
        immediate.clear();
        billboards.clear();
        billboard_batches.clear();
    }
};

}  // namespace warren
