#pragma once
// The draw list: everything one frame draws, gathered from the scene by
// RenderSystem in plain data. A backend (OpenGL, or the null backend of the
// tests) draws or records it and never looks at the scene itself.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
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
};

// Camera-facing strips, text and billboards, already in world space.
struct ImmediateVertex {
    Vector3 position;
    Vector2 uv;
    Color color;
};

enum class ImmediateKind : uint8_t { line, text, billboard };

struct ImmediateBatch {
    ImmediateKind kind = ImmediateKind::line;
    const Material* material = nullptr;
    uint32_t first_index = 0, index_count = 0;
    float distance = 0;
    bool overlay = false;    // drawn last, over everything, without the depth test
    Ref<GameObject> object;  // none for billboards and debug lines
};

struct DrawList {
    uint64_t frame = 0;
    int width = 1280, height = 720;  // pixels of the target
    float shadow_distance = 40;      // metres from the camera that take the sun's shadow
    bool has_camera = false;
    DrawCamera camera;
    DrawEnvironment environment;
    std::vector<DrawLight> lights;
    std::vector<MeshDraw> meshes;
    std::vector<ImmediateVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<ImmediateBatch> immediate;

    void clear() {
        has_camera = false;
        lights.clear();
        meshes.clear();
        vertices.clear();
        indices.clear();
        immediate.clear();
    }
};

}  // namespace warren
