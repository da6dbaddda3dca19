/*
 * Keeps a light registered with the scene's RenderSystem while it is enabled, and turns its fields
 * into the DrawLight that is drawn. Out-of-range settings are reported by configuration_warnings,
 * while to_draw_light limits only its own copy and leaves the fields as they were set.
 */
#include "engine/render/light.h"

#include <cmath>

#include "engine/render/render_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void Light::reflect(Reflector& r) {
    r.field("kind", type);
    r.field("color", color);
    r.field("intensity", intensity).at_least(0);
    r.field("range", range);
    r.field("spot_angle", spot_angle);
    r.field("shadows", shadows);
    r.field("flicker", flicker);
}

void Light::configuration_warnings(std::vector<std::string>& out) const {
    if (type != LightType::directional && !(range > 0)) out.push_back("range must be above 0 metres");
    if (type == LightType::spot && !(spot_angle > 0 && spot_angle < 180)) out.push_back("spot_angle must be between 0 and 180 degrees");
}

void Light::on_enable() { scene().service<RenderSystem>().add(*this); }

// Without a render system there is no list to leave.
void Light::on_disable() {
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

DrawLight Light::to_draw_light(double time) const {
    DrawLight d;
    d.type = type;
    d.position = transform().position();
    d.direction = transform().forward();
    d.color = Color::rgb(color);
    d.intensity = intensity < 0 ? 0 : intensity;
    d.range = range > 0 ? range : 0.001f;
    d.spot_angle = mathf::clamp(spot_angle, 1.0f, 179.0f);
    d.shadows = shadows && type == LightType::directional;
    if (flicker > 0) {
        // Three unrelated sines per light make a waver that never repeats visibly.
        const double seed = static_cast<double>(handle_index() % 97) * 1.37;
        // Shifts the waver by up to about 131.5 seconds, so lights with different seeds are out of
        // step.
        const double t = time + seed;
        // The weights add up to 0.5, so w stays within 0 to 1.
        const float w = static_cast<float>(0.5 + 0.2 * std::sin(t * 7.3) + 0.17 * std::sin(t * 13.1 + 1.3) +
                                           0.13 * std::sin(t * 23.7 + 2.1));
        // Flicker 0.5 with w at 0.8 leaves 0.6 of the intensity.
        d.intensity *= 1.0f - mathf::clamp01(flicker) * mathf::clamp01(w);
    }
    return d;
}

}  // namespace warren
