#pragma once
// A light. Directional lights shine along their object's forward axis from
// infinitely far (the sun); the first enabled directional light with shadows
// casts the scene's shadow map. Point lights shine all round up to `range`
// metres, spot lights in a cone of `spot_angle` degrees along forward (lamps,
// torches). Light falls off smoothly to nothing at the range.
//
// `flicker` (0..1) makes the intensity waver like a flame: 0 is steady, 1
// dips to nothing at times.

#include <string>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

template <>
struct EnumNames<LightType> {
    static std::vector<std::string> names() { return {"directional", "point", "spot"}; }
};

class Light : public Component {
    WARREN_COMPONENT(Light)
public:
    LightType type = LightType::point;  // "kind" in level files ("type" names the component there)
    Vector3 color{1, 1, 1};  // sRGB
    float intensity = 1;
    float range = 10;        // metres
    float spot_angle = 45;   // degrees, the whole cone
    bool shadows = true;     // directional lights only
    float flicker = 0;       // 0..1

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;

    // This light as the renderer sees it at scene time `time` (seconds).
    DrawLight to_draw_light(double time) const;
};

}  // namespace warren
