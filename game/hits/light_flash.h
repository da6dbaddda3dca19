#pragma once
// A lamp that flashes each time the ParticleSystem on this object starts
// playing (a pooled spark burst played again at a new hit; a looping system
// also at the start of each cycle): it lights at
// `intensity` and fades to nothing over `seconds` of game time, then goes
// off. It watches the system from late_update, after every request of the
// frame and before the particles move.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/light.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class light_flash : public Component {
    WARREN_COMPONENT(light_flash)
public:
    Ref<Light> light;        // the lamp; none: the Light on this object
    float intensity = 3;     // at the start of a flash
    float seconds = 0.08f;   // of scaled time to fade out

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void late_update() override;

    bool flashing() const { return age_ >= 0; }

private:
    Light* lamp() const;

    float age_ = -1;          // seconds into the flash; below 0: dark
    float seen_time_ = 0;     // the system's clock at the last look
    bool seen_emitting_ = false;
};

}  // namespace warren
