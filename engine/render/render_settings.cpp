/*
 * Registers the scene's look with the RenderSystem while the component is enabled, and converts it
 * on request into the DrawEnvironment that gather() puts in the draw list.
 */
#include "engine/render/render_settings.h"

#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {

void RenderSettings::reflect(Reflector& r) {
    r.field("sky_top", sky_top);
    r.field("sky_horizon", sky_horizon);
    r.field("ground", ground);
    r.field("ambient_sky", ambient_sky);
    r.field("ambient_ground", ambient_ground);
    r.field("ambient_intensity", ambient_intensity);
    r.field("fog_color", fog_color);
    r.field("fog_density", fog_density);
    r.field("exposure", exposure);
    r.field("quality", quality);
}

void RenderSettings::on_enable() { scene().service<RenderSystem>().add(*this); }

void RenderSettings::on_disable() {
    // The lookup may give null, for instance when the system is not there, and then there is no
    // list to leave.
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

DrawEnvironment RenderSettings::to_environment() const {
    DrawEnvironment e;
    e.sky_top = Color::rgb(sky_top);
    e.sky_horizon = Color::rgb(sky_horizon);
    e.ground = Color::rgb(ground);
    e.ambient_sky = Color::rgb(ambient_sky);
    e.ambient_ground = Color::rgb(ambient_ground);
    e.ambient_intensity = ambient_intensity < 0 ? 0 : ambient_intensity;
    e.fog_color = Color::rgb(fog_color);
    e.fog_density = fog_density < 0 ? 0 : fog_density;
    // Zero, negative and not-a-number exposures all fail this test and become 1, so the picture is
    // not multiplied to black.
    e.exposure = exposure > 0 ? exposure : 1.0f;
    return e;
}

}  // namespace warren
