/*
 * Turns the landings of blood particles into decals taken from the effect pools. Waking looks up
 * the particle system on the same object and the tagged pools object; a later collision callback
 * reads that system's events and passes the point and normal of each accepted one to the pools.
 * The callback does no lookup of the system itself, so it relies on awake having run.
 */
#include "game/hits/blood_floor_particle.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/hits/recyle_inst.h"

namespace warren {

void blood_floor_particle::reflect(Reflector& r) {
    r.field("Blood_decal", Blood_decal);
    r.state("part", part);
    r.state("recyle_particles_performance", recyle_particles_performance);
}

void blood_floor_particle::awake() {
    part = Ref<ParticleSystem>(get_component<ParticleSystem>());
    collisionEvents.clear();
    recyle_particles_performance = Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag));
}

void blood_floor_particle::configuration_warnings(std::vector<std::string>& out) const {
    // A template never wakes: its copies look their system and the pools up when they are made.
    const bool in_template = game_object().is_template();
    const ParticleSystem* ps = in_template ? get_component<ParticleSystem>() : part.get();
    if (!ps) {
        out.push_back("there is no ParticleSystem on this object: no particle lands, so no decal is placed");
        // This is the key on_particle_collision gives to warn_once; the two texts must stay equal
        // to count as one warning.
        mark_warned("no particle system");
    } else if (!ps->collision) {
        out.push_back("the ParticleSystem here has collision off: its particles never land, so no decal is placed");
    }
    if (!in_template) effect_pools_warning(recyle_particles_performance, out, *this);
}

void blood_floor_particle::on_particle_collision(GameObject& other) {
    ParticleSystem* ps = part.get();
    if (!ps) {
        warn_once("no particle system", "its ParticleSystem is gone; no decals");
        return;
    }
    const int n = ps->collision_events(other, collisionEvents);
    for (int i = 0; i < n; ++i) {
        // The tag belongs to the object struck, not to the event, so one callback places a decal
        // for all n events or for none.
        if (other.compare_tag("Untagged") || other.compare_tag("body") || other.compare_tag("Player") ||
            other.compare_tag("blood"))
            continue;
        const ParticleCollisionEvent& e = collisionEvents[static_cast<size_t>(i)];
        if (recyle_inst* pools = effect_pools(recyle_particles_performance, *this))
            pools->blood_decal_new(e.intersection, e.normal);
    }
}

}  // namespace warren
