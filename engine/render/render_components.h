#pragma once
// The render module's components and asset kinds, for the engine's spawn table.

namespace warren {

class ComponentRegistry;

// Camera, Light, MeshRenderer, Decal, LineRenderer, TextMesh, RenderSettings,
// FreeLookCamera; and the asset kinds textures, materials and meshes.
void register_render_components(ComponentRegistry& registry);

}  // namespace warren
