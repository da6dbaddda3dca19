/*
 * Enters the render module's component types in the registry it is given, then sets up the asset
 * loaders, so a single call prepares both.
 */
#include "engine/render/render_components.h"

#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/free_look_camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen_anchor.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/registry.h"

namespace warren {

void register_render_components(ComponentRegistry& registry) {
    registry.add<Camera>();
    registry.add<Light>();
    registry.add<MeshRenderer>();
    registry.add<Decal>();
    registry.add<LineRenderer>();
    registry.add<TextMesh>();
    registry.add<RenderSettings>();
    registry.add<FreeLookCamera>();
    registry.add<ScreenAnchor>();
    // The asset kinds are kept apart from `registry`, so this call needs nothing from it.
    register_render_assets();
}

}  // namespace warren
