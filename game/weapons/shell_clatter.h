#pragma once
// The clatter of an ejected shell: each contact that begins at a relative
// speed of at least `min_speed` m/s plays the AudioSource on this object
// again, up to `max_clatters` times, so a shell rings on the first bounces
// and falls quiet as it settles.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class shell_clatter : public Component {
    WARREN_COMPONENT(shell_clatter)
public:
    float min_speed = 0.6f;     // m/s
    int32_t max_clatters = 3;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_collision_enter(const Collision& c) override;

    int32_t clatters() const { return clatters_; }

private:
    int32_t clatters_ = 0;
};

}  // namespace warren
