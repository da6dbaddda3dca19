#pragma once
// An explosive can (tagged "petrol"). `explosion_on` throws `fireball_count`
// copies of `fire_ball` (at most k_max_fireballs) from just above the can,
// pushes every fireball it has ever thrown that still exists with a random
// force up to `force`, plays `explosion` on a copy of `Audio_on`, and removes
// the can unless `Straight_start` is set. A `Straight_start` can explodes by itself 0.05 s
// after it is created and stays, so it can explode again.
//
// Callers: the shot queue, the axe blade, fireballs and the can's own
// delayed start.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class petrol_can : public Component {
    WARREN_COMPONENT(petrol_can)
public:
    // The most fireballs one explosion throws, whatever fireball_count says:
    // a count of two billion once filled the memory, and 100,000 took a minute
    // for five frames.
    static constexpr int32_t k_max_fireballs = 64;

    Ref<GameObject> fire_ball;  // template: a timer_destroy on the root, a child "Sphere" with a rigid body
    float force = 0;            // upper bound of each fireball's push
    int32_t fireball_count = 0;
    Asset<AudioClip> explosion;
    Ref<GameObject> Audio_on;   // template: a sound carrier with an AudioSource
    bool Straight_start = false;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;

    // Explodes the can now.
    void explosion_on();

    const std::vector<Ref<GameObject>>& fireballs() const { return f_balls; }

private:
    Sequence Execute_explosion_little_delay();

    std::vector<Ref<GameObject>> f_balls;  // every fireball thrown; only ever appended to
};

}  // namespace warren
