#pragma once
// On a blood particle system whose particles collide with the world: where
// a particle lands on a surface it places a pooled blood decal (the pools'
// blood_decal_new) at the point it struck, facing out along the surface
// normal, one decal per collision event. Surfaces tagged "Untagged", "body"
// (a bunny's damage zones), "Player" or "blood" never get one.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/particle_types.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class blood_floor_particle : public Component {
    WARREN_COMPONENT(blood_floor_particle)
public:
    Ref<GameObject> Blood_decal;  // level data; nothing reads it

    // ---- set when it is created --------------------------------------------------------
    Ref<ParticleSystem> part;  // the particle system on this object
    // This frame's events with the surface hit; its storage is kept from one
    // collision to the next, so a warm splash allocates nothing.
    std::vector<ParticleCollisionEvent> collisionEvents;
    Ref<GameObject> recyle_particles_performance;  // the object tagged "rycle"

    void reflect(Reflector& r) override;
    // No particle system here, one that never collides, or no effect pools.
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void on_particle_collision(GameObject& other) override;
};

}  // namespace warren
