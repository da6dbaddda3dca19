#pragma once
// Creates a copy of a template at its own position (with no rotation) every
// spawnFrequency seconds of scaled time, while it moves forward and turns
// about its own vertical axis. The move and the turn are per frame, not per
// second, so its circle is walked faster at a higher frame rate.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class Spawner : public Component {
    WARREN_COMPONENT(Spawner)
public:
    Ref<GameObject> templateToSpawn;  // none: nothing is created
    float spawnFrequency = 6;         // seconds between copies
    bool spawnOnStart = false;        // one copy when it starts as well
    float moveAmount = 5;             // metres along its own forward axis, each frame
    float turnAmount = 5;             // degrees about its own vertical axis, each frame

    // One copy of templateToSpawn at the spawner's position, identity rotation.
    void Spawn();

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void update() override;

private:
    float spawnTimer = 0;  // seconds since the last copy; the leftover is dropped at each copy
};

}  // namespace warren
