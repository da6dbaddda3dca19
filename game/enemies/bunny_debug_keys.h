#pragma once
// A tool for trying the bunnies out by hand before the weapons' shots reach
// them: `damage_key` deals `damage` to the bunny damage zone under the
// crosshair (the first thing a ray from the main camera meets, when it is a
// "body" collider with a bunny_receive_dmg), `burn_key` sets that bunny
// alight. Each use says what it hit in the log.

#include <cstdint>

#include "engine/input/keys.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class bunny_receive_dmg;

class bunny_debug_keys : public Component {
    WARREN_COMPONENT(bunny_debug_keys)
public:
    Key damage_key = Key::k;
    Key burn_key = Key::i;   // B throws the blood spray in the default level
    int32_t damage = 40;        // per press, as a shot's damage (the head doubles it)
    float max_distance = 100;   // metres the ray reaches

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;

    // The zone under the crosshair, or nullptr.
    bunny_receive_dmg* zone_under_crosshair() const;
};

}  // namespace warren
