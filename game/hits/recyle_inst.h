#pragma once
// The impact-effect pools: the one recyle_inst of the scene, on the object
// tagged "rycle". The level holds, for each kind of effect, a fixed pool of
// ready-made scene objects; a request moves the next one to the hit, turns
// its forward axis along the given direction (up toward the world's up) and,
// for the six particle kinds, plays its ParticleSystem and then its
// AudioSource. Nothing is created, destroyed, activated or deactivated: an
// element stays where it was last placed and is simply played again.
//
// A counter is the 1-based number of the element the next request uses.
// One request on a pool of length L whose counter holds c:
//   1. if c < L: element c - 1 is used, and the counter becomes c + 1;
//   2. then, if the counter equals L: element L - 1 is used as well (at the
//      same point), and the counter becomes 1.
// So a pool of 5 from counter 1 uses 0, 1, 2, then 3 and 4 together, then 0
// again; a pool of 1 uses element 0 every time. A counter above L does
// nothing at all (said at load). A counter of 0 or below, or an empty pool,
// addresses no element: the request does nothing and it is said once.
//
// Clients (shots, the axe, blood particles, the debug probe) look the object
// up by its tag when they are created, keep it in their field
// `recyle_particles_performance`, and ask it for this component at every
// request (effect_pools below).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

// The tag of the object that carries the pools.
inline constexpr const char* k_effect_pools_tag = "rycle";

class recyle_inst : public Component {
    WARREN_COMPONENT(recyle_inst)
public:
    // ---- set by the level designer: each pool and its counter -------------------------
    std::vector<Ref<GameObject>> stone_particles;
    int32_t stone_particles_count = 0;
    std::vector<Ref<GameObject>> dirt_particles;
    int32_t dirt_particles_count = 0;
    std::vector<Ref<GameObject>> wood_particles;
    int32_t wood_particles_count = 0;
    std::vector<Ref<GameObject>> metall_particles;
    int32_t metall_particles_count = 0;
    std::vector<Ref<GameObject>> glass_particles;
    int32_t glass_particles_count = 0;
    std::vector<Ref<GameObject>> blood_decals;  // plain objects: moved and turned, nothing played
    int32_t blood_decals_count = 0;
    std::vector<Ref<GameObject>> blood_particle;
    int32_t blood__particle_count = 0;

    // ---- requests: `position_` is the world point of the hit, `rotation_` a
    // world direction the effect faces (not angles; any length) ------------------------
    void stone_particle_new(Vector3 position_, Vector3 rotation_);   // "stone" and "Untagged"
    void dirt_particle_new(Vector3 position_, Vector3 rotation_);    // "dirt"
    void wood_particle_new(Vector3 position_, Vector3 rotation_);    // "wood"
    void metall_particle_new(Vector3 position_, Vector3 rotation_);  // "metall" and "petrol"
    void glass_particle_new(Vector3 position_, Vector3 rotation_);   // "glass"
    void blood_particle_new(Vector3 position_, Vector3 rotation_);   // "body"
    void blood_decal_new(Vector3 position_, Vector3 rotation_);      // blood landing on a tagged surface

    void reflect(Reflector& r) override;
    // Pools that can show nothing, counters out of range, and elements that
    // are none, templates, inactive, or lack their particle system or sound.
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    enum Pool : uint8_t { stone, dirt, wood, metall, glass, decals, blood, pool_kinds };
    // Faults of one pool, each said once: at load, or at the first request that meets it.
    enum Fault : uint8_t {
        fault_empty = 1,
        fault_counter = 2,
        fault_none = 4,
        fault_particles = 8,
        fault_audio = 16,
    };
    struct PoolInfo {
        const char* pool;
        const char* counter;
        const char* request;
        bool plays;
    };
    static const PoolInfo& info(Pool p);
    std::vector<Ref<GameObject>>& elements(Pool p);
    const std::vector<Ref<GameObject>>& elements(Pool p) const { return const_cast<recyle_inst*>(this)->elements(p); }
    int32_t& counter(Pool p);
    int32_t counter(Pool p) const { return const_cast<recyle_inst*>(this)->counter(p); }

    void request(Pool p, const Vector3& position_, const Vector3& rotation_);
    void place(Pool p, int32_t index, const Vector3& position_, const Vector3& rotation_);
    // A fault of one pool, for warn_once; configuration_warnings marks what
    // it reports so a request does not say it again.
    static WarnKey key(Pool p, Fault f) { return {"pool fault", p * 32 + f}; }
};

// The recyle_inst on `pools` (a client's recyle_particles_performance), or
// nullptr: then `client` says once why its effects show nothing (no object
// tagged "rycle", or no recyle_inst on it).
recyle_inst* effect_pools(const Ref<GameObject>& pools, const Component& client);
// The same fault as a configuration warning of `client`, marked as said.
void effect_pools_warning(const Ref<GameObject>& pools, std::vector<std::string>& out, const Component& client);

}  // namespace warren
