/*
 * Fills the registry with the engine's component types. Two scene types are added directly, then
 * each module adds its own through its register function, and the asset kinds come last. A module
 * whose call is left out of this list does not have its types added here.
 */
#include "engine/engine_components.h"

#include "engine/anim/anim_components.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_components.h"
#include "engine/fx/fx_components.h"
#include "engine/input/input_components.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_components.h"
#include "engine/scene/registry.h"
#include "engine/scene/template_copy.h"
#include "engine/scene/time_settings.h"
#include "engine/services/services_components.h"
#include "engine/ui/ui_components.h"

namespace warren {

void register_engine_components(ComponentRegistry& registry) {
    registry.add<TimeSettings>();
    registry.add<TemplateCopy>();
    register_input_components(registry);
    register_physics_components(registry);
    register_nav_components(registry);
    register_anim_components(registry);
    register_audio_components(registry);
    register_render_components(registry);
    register_fx_components(registry);
    register_ui_components(registry);
    register_services_components(registry);
    // These take no argument: asset kinds are registered apart from the component registry.
    register_audio_assets();
    register_render_assets();
}

}  // namespace warren
