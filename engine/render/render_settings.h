#pragma once
// The look of the whole scene: sky colours, ambient light and fog, and the
// render quality. Put one on any object of the level; with none the renderer
// uses these defaults. Colours are sRGB.

#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/render_quality.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class RenderSettings : public Component {
    WARREN_COMPONENT(RenderSettings)
public:
    Vector3 sky_top{0.25f, 0.45f, 0.8f};
    Vector3 sky_horizon{0.75f, 0.85f, 0.95f};
    Vector3 ground{0.35f, 0.33f, 0.3f};        // below the horizon
    Vector3 ambient_sky{0.55f, 0.65f, 0.8f};    // ambient light from above
    Vector3 ambient_ground{0.35f, 0.3f, 0.25f}; // ambient light from below
    float ambient_intensity = 0.6f;
    Vector3 fog_color{0.75f, 0.82f, 0.9f};
    float fog_density = 0.004f;  // per metre; 0 for no fog
    float exposure = 1.0f;
    // low, medium, high, or auto: the window picks and changes it to hold the
    // frame rate (render_quality.h). The command line's --quality wins.
    RenderQuality quality = RenderQuality::automatic;

    void reflect(Reflector& r) override;
    void on_enable() override;
    void on_disable() override;

    DrawEnvironment to_environment() const;
};

}  // namespace warren
