#pragma once
// A material: how a surface looks. A colour that tints a main texture, how
// the texture is laid on the surface, how the surface takes light, and how it
// blends. Renderers share materials until one asks for its own copy (see
// MeshRenderer::material).
//
// In a level file, under "assets": {"materials": {...}}:
//   "brick_wall": {"color": [1, 1, 1], "main_texture": "bricks", "uv": "world", "tiling": [0.5, 0.5]}

#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/color.h"
#include "engine/render/texture.h"
#include "engine/scene/reflect.h"

namespace warren {

enum class BlendMode : uint8_t {
    opaque,       // writes depth, no blending
    cutout,       // opaque where the texture's alpha is at least 0.5, holes elsewhere
    transparent,  // alpha blended, drawn after the opaque surfaces, far to near
    additive,     // glows: adds its colour (fire, sparks, muzzle flashes)
};

enum class UvMode : uint8_t {
    mesh,   // the mesh's own texture coordinates
    world,  // projected from the world position along the surface's main axis,
            // so stretched boxes (walls, floors) tile evenly; tiling = repeats per metre
};

class Material {
public:
    static constexpr const char* asset_kind = "materials";

    std::string name;
    Color color = Color::white();
    Asset<Texture> main_texture;  // none: plain colour
    Vector2 tiling{1, 1};
    Vector2 offset{0, 0};
    UvMode uv = UvMode::mesh;
    BlendMode blend = BlendMode::opaque;
    bool lit = true;            // false: colour × texture, no light or shadow
    bool double_sided = false;  // draw the back faces too
    float smoothness = 0.2f;    // 0 matte .. 1 glossy highlight
    Color emission = Color::black();  // light of its own, added after lighting

    // The texture the renderer samples: the main texture, or white.
    const Texture& texture_or_white() const;
    void set_main_texture(Asset<Texture> t) { main_texture = std::move(t); }
    void set_color(const Color& c) { color = c; }
    bool is_transparent() const { return blend == BlendMode::transparent || blend == BlendMode::additive; }
};

}  // namespace warren
