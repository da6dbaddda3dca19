#pragma once
// The render module's sections of a level's "assets": "textures",
// "materials" and "meshes". docs/levels.md shows every key; in short:
//
//   "textures":  {"planks": {"procedural": "planks", "size": 256, "color_a": [0.62, 0.45, 0.3],
//                            "color_b": [0.35, 0.22, 0.12], "scale": 6, "seed": 2},
//                 "logo":   {"file": "logo.png", "filter": "point", "wrap": "clamp"}}
//   "materials": {"floor":  {"color": [1, 1, 1], "main_texture": "planks", "uv": "world", "tiling": [0.5, 0.5]},
//                 "glass":  {"color": [0.8, 0.9, 1, 0.3], "blend": "transparent", "smoothness": 0.9}}
//   "meshes":    {"box": {"primitive": "box"}, "post": {"primitive": "cylinder", "radius": 0.1, "height": 3},
//                 "tri": {"vertices": [[0,0,0], [0,1,0], [1,0,0]], "indices": [0, 1, 2]}}
//
// A material's main_texture names a texture of the same level's "textures"
// section (in any order in the file) or describes one in place
// ({"procedural": "checker"}). A mesh field may name a primitive ("box",
// "cube", "sphere", "capsule", "cylinder", "plane", "quad") without a
// "meshes" entry; a level's own mesh of that name comes first.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace warren {

class AssetContext;
class Material;
class Mesh;
class Texture;

// Registers the three loaders with the level's asset kinds (once is enough;
// again is harmless).
void register_render_assets();

std::shared_ptr<Texture> load_texture_asset(const nlohmann::json& data, AssetContext& ctx);
std::shared_ptr<Material> load_material_asset(const nlohmann::json& data, AssetContext& ctx);
std::shared_ptr<Mesh> load_mesh_asset(const nlohmann::json& data, AssetContext& ctx);

}  // namespace warren
