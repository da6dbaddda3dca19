#pragma once
// A tool for looking at the impact effects before shots exist: when
// `effect_key` goes down it casts a ray from the main camera through the
// middle of the screen (the crosshair) and asks the effect pools for the
// effect of the surface hit, by the tag of its collider's object, at the hit
// point and facing along the surface normal (back toward the viewer), by
// the probe column of the surface table (surface_table.h): every surface of
// the table shows its effect ("glass" too, which shots and blades leave
// alone), and nothing else is done to it. Other tags show nothing (said once
// per tag). When `action_key` goes down
// it calls the `on_action_key` bindings (a blood spray's blood_spawining).

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/input/keys.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class debug_hit_effects : public Component {
    WARREN_COMPONENT(debug_hit_effects)
public:
    Key effect_key = Key::g;
    float max_distance = 200;  // metres of the probe ray
    Key action_key = Key::none;
    std::vector<Binding> on_action_key;

    Ref<GameObject> recyle_particles_performance;  // the object tagged "rycle", found when created

    // The probe, as the key does it. True when the ray hit something.
    bool probe();
    // The same for bindings (an on-screen button): operation "probe".
    void probe_now();
    // The request for a surface of tag `tag` hit at `point` with surface
    // normal `normal`; false when the tag has no effect.
    bool request_for_tag(const std::string& tag, const Vector3& point, const Vector3& normal);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void update() override;
};

}  // namespace warren
