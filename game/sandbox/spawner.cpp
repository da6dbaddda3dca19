#include "game/sandbox/spawner.h"

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"

namespace warren {

void Spawner::reflect(Reflector& r) {
    r.field("templateToSpawn", templateToSpawn);
    r.field("spawnFrequency", spawnFrequency).above(0).unit("s").why("a copy is created every frame");
    r.field("spawnOnStart", spawnOnStart);
    r.field("moveAmount", moveAmount);
    r.field("turnAmount", turnAmount);
    r.state("spawnTimer", spawnTimer);
    r.operation("Spawn", this, &Spawner::Spawn);
}

void Spawner::configuration_warnings(std::vector<std::string>& out) const {
    if (!templateToSpawn) out.push_back("templateToSpawn is not set: the spawner creates nothing");
}

void Spawner::start() {
    if (spawnOnStart) Spawn();
}

void Spawner::update() {
    spawnTimer += time().delta();
    if (spawnTimer >= spawnFrequency) {
        // At a frequency of 6, a timer of 6.04 restarts from 0, not 0.04, and one long frame still
        // gives a single copy.
        spawnTimer = 0;
        Spawn();
    }
    // With the default amounts, 72 frames of 5 degrees close the path: a 72-sided loop with 5 m
    // sides.
    Transform& t = transform();
    t.translate(Vector3::forward() * moveAmount, Space::self);
    t.rotate(Vector3::up(), turnAmount, Space::self);
}

void Spawner::Spawn() {
    // An unset template was said at load.
    // A copy the spawner makes counts as one copy further on, so a spawner
    // whose template holds a spawner stops after a stated few generations.
    if (const GameObject* original = templateToSpawn.get())
        scene().instantiate_by(*this, *original, transform().position(), Quaternion::identity());
}

}  // namespace warren
