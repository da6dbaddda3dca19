/*
 * Serves impact effects from fixed pools of scene objects, reusing them in turn. The public calls
 * each name a pool and pass through request, which checks the input, picks elements by the pool's
 * counter and advances it; place then moves an element and plays it. The table in info and the two
 * switches tie a pool to its texts, list and counter. Load-time warnings and requests share fault
 * keys, so what is reported at load is not said again in play. Clients reach the component through
 * effect_pools at the end.
 */
#include "game/hits/recyle_inst.h"

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/fx/particle_system.h"
#include "engine/scene/scene.h"

namespace warren {

void recyle_inst::reflect(Reflector& r) {
    r.field("stone_particles", stone_particles);
    r.field("stone_particles_count", stone_particles_count);
    r.field("dirt_particles", dirt_particles);
    r.field("dirt_particles_count", dirt_particles_count);
    r.field("wood_particles", wood_particles);
    r.field("wood_particles_count", wood_particles_count);
    r.field("metall_particles", metall_particles);
    r.field("metall_particles_count", metall_particles_count);
    r.field("glass_particles", glass_particles);
    r.field("glass_particles_count", glass_particles_count);
    r.field("blood_decals", blood_decals);
    r.field("blood_decals_count", blood_decals_count);
    r.field("blood_particle", blood_particle);
    r.field("blood__particle_count", blood__particle_count);
}

// The rows are indexed by the Pool value, so they must stay in the enum's order, with decals
// before blood. The names serve the messages and repeat those in reflect, down to the double
// underscore of blood__particle_count.
const recyle_inst::PoolInfo& recyle_inst::info(Pool p) {
    static const PoolInfo table[pool_kinds] = {
        {"stone_particles", "stone_particles_count", "stone_particle_new", true},
        {"dirt_particles", "dirt_particles_count", "dirt_particle_new", true},
        {"wood_particles", "wood_particles_count", "wood_particle_new", true},
        {"metall_particles", "metall_particles_count", "metall_particle_new", true},
        {"glass_particles", "glass_particles_count", "glass_particle_new", true},
        {"blood_decals", "blood_decals_count", "blood_decal_new", false},
        {"blood_particle", "blood__particle_count", "blood_particle_new", true},
    };
    return table[p];
}

// The default case stands for blood, so a new kind of pool needs a case here, another in counter
// and a row in info; without the cases it would quietly use the blood list.
std::vector<Ref<GameObject>>& recyle_inst::elements(Pool p) {
    switch (p) {
        case stone: return stone_particles;
        case dirt: return dirt_particles;
        case wood: return wood_particles;
        case metall: return metall_particles;
        case glass: return glass_particles;
        case decals: return blood_decals;
        default: return blood_particle;
    }
}

// Returns a reference because request advances the component's own field through it, which is also
// the field that reflect exposes.
int32_t& recyle_inst::counter(Pool p) {
    switch (p) {
        case stone: return stone_particles_count;
        case dirt: return dirt_particles_count;
        case wood: return wood_particles_count;
        case metall: return metall_particles_count;
        case glass: return glass_particles_count;
        case decals: return blood_decals_count;
        default: return blood__particle_count;
    }
}

void recyle_inst::stone_particle_new(Vector3 position_, Vector3 rotation_) { request(stone, position_, rotation_); }
void recyle_inst::dirt_particle_new(Vector3 position_, Vector3 rotation_) { request(dirt, position_, rotation_); }
void recyle_inst::wood_particle_new(Vector3 position_, Vector3 rotation_) { request(wood, position_, rotation_); }
void recyle_inst::metall_particle_new(Vector3 position_, Vector3 rotation_) { request(metall, position_, rotation_); }
void recyle_inst::glass_particle_new(Vector3 position_, Vector3 rotation_) { request(glass, position_, rotation_); }
void recyle_inst::blood_particle_new(Vector3 position_, Vector3 rotation_) { request(blood, position_, rotation_); }
void recyle_inst::blood_decal_new(Vector3 position_, Vector3 rotation_) { request(decals, position_, rotation_); }

void recyle_inst::request(Pool p, const Vector3& position_, const Vector3& rotation_) {
    const PoolInfo& in = info(p);
    // Tested before the counter is read, so a bad request does not use up a turn of the cycle.
    if (!position_.is_finite() || !rotation_.is_finite()) {
        warn_once("non-finite request", in.request, ": the point ", position_, " or direction ", rotation_,
                  " is not finite; no effect is placed");
        return;
    }
    const int32_t length = static_cast<int32_t>(elements(p).size());
    int32_t& c = counter(p);
    if (length == 0) {
        warn_once(key(p, fault_empty), in.pool, " is empty: ", in.request, " shows nothing");
        return;
    }
    // Without this return a counter of 0 would make place index element -1, which as a size_t lies
    // far outside the list.
    if (c <= 0) {
        warn_once(key(p, fault_counter), in.counter, " is ", c, ", which addresses no element of ", in.pool,
                  " (counters run from 1 to its length ", length, "); ", in.request, " shows nothing");
        return;
    }
    // Step 1, then step 2 with the counter as step 1 left it.
    if (c < length) {
        // For a pool of 5 with counter 4, this places element 3 and makes the counter 5.
        place(p, c - 1, position_, rotation_);
        c = c + 1;
    }
    // Not an else: it tests the counter just advanced, so in that example element 4 is placed by
    // the same request and the counter returns to 1. A counter above the length matches neither
    // test and stays as it is.
    if (c == length) {
        place(p, length - 1, position_, rotation_);
        c = 1;
    }
}

void recyle_inst::place(Pool p, int32_t index, const Vector3& position_, const Vector3& rotation_) {
    const PoolInfo& in = info(p);
    GameObject* e = elements(p)[static_cast<size_t>(index)].get();
    // The counter moves on in request whatever happens here, so an empty place costs its turn but
    // does not block the cycle.
    if (!e) {
        warn_once(key(p, fault_none), in.pool, "[", index, "] is none (never set, or destroyed): that place of the cycle shows nothing");
        return;
    }
    Transform& t = e->transform();
    t.set_position(position_);
    t.set_rotation(Quaternion::look_rotation(rotation_, Vector3::up()));
    // Decals end here, so they need neither particles nor sound.
    if (!in.plays) return;
    // A missing particle system does not return, so the sound below still plays.
    if (auto* ps = e->get_component<ParticleSystem>()) ps->play();
    else warn_once(key(p, fault_particles), in.pool, "[", index, "] (", *e, ") has no ParticleSystem: it is moved but shows no particles");
    if (auto* sound = e->get_component<AudioSource>()) sound->play();
    else warn_once(key(p, fault_audio), in.pool, "[", index, "] (", *e, ") has no AudioSource: it is moved but plays no sound");
}

void recyle_inst::configuration_warnings(std::vector<std::string>& out) const {
    // Pools inside a template point into the template; each copy gets its own.
    const bool in_template = game_object().is_template();
    // Walks the pools with the same tests that request and place make, and marks each fault they
    // would report under the key they use.
    for (int k = 0; k < pool_kinds; ++k) {
        const Pool p = static_cast<Pool>(k);
        const PoolInfo& in = info(p);
        const auto& pool = elements(p);
        const int32_t length = static_cast<int32_t>(pool.size());
        const int32_t c = counter(p);
        if (length == 0) {
            out.push_back(str(in.pool, " is empty: ", in.request, " shows nothing"));
            // The key is the pool times 32 plus the fault. Faults go up to 16, so keys of
            // different pools never meet: an empty wood pool, number 2, gives 65.
            mark_warned(key(p, fault_empty));
            continue;
        }
        if (c <= 0) {
            out.push_back(str(in.counter, " is ", c, ", which addresses no element of ", in.pool, "; counters run from 1 to ",
                              length, " (its length), and until it is set ", in.request, " shows nothing"));
            mark_warned(key(p, fault_counter));
        } else if (c > length) {
            // Not marked as said, because request passes over this case without a message.
            out.push_back(str(in.counter, " is ", c, " but ", in.pool, " holds ", length, ": ", in.request,
                              " never shows anything (counters run from 1 to the pool's length)"));
        }
        for (int32_t i = 0; i < length; ++i) {
            const GameObject* e = pool[static_cast<size_t>(i)].get();
            const std::string at = str(in.pool, "[", i, "]");
            if (!e) {
                out.push_back(str(at, " is none: that place of the cycle shows nothing"));
                // The key names the pool and not the element, so one missing element here also
                // silences place for the others of that pool, while this list still names each
                // one.
                mark_warned(key(p, fault_none));
                continue;
            }
            if (e->is_template() && !in_template) {
                out.push_back(str(at, " is the template ", e->path(), ": a pool holds objects placed in the scene, "
                                                              "and a template is never shown"));
                // Goes on to the next element, since a template is never shown and its particles
                // and sound do not matter.
                continue;
            }
            if (!in_template && !e->active_in_hierarchy())
                out.push_back(str(at, " (", e->path(), ") is inactive: the pool never activates it, so it never shows"));
            if (!in.plays) continue;
            if (!e->get_component<ParticleSystem>()) {
                out.push_back(str(at, " (", e->path(), ") has no ParticleSystem: it is moved but shows no particles"));
                mark_warned(key(p, fault_particles));
            }
            if (!e->get_component<AudioSource>()) {
                out.push_back(str(at, " (", e->path(), ") has no AudioSource: it is moved but plays no sound"));
                mark_warned(key(p, fault_audio));
            }
        }
    }
}

// ---- for the clients ---------------------------------------------------------------------

namespace {

// Why a client's effects show nothing, written only when it is said.
struct PoolsFault {
    // Held by reference, so the fault must be written out while the client's Ref still lives; both
    // uses below build it in place.
    const Ref<GameObject>& pools;
    friend std::ostream& operator<<(std::ostream& os, const PoolsFault& f) {
        // Separates a tag that found no object from an object that lacks the component, since each
        // is mended in a different place.
        if (!f.pools) return os << "no active object is tagged \"" << k_effect_pools_tag << "\": its effects show nothing";
        return os << "the object tagged \"" << k_effect_pools_tag << "\" (" << f.pools->path()
                  << ") has no recyle_inst: its effects show nothing";
    }
};

// Shared by the two functions below, so a client warned at load does not repeat it at its first
// request.
constexpr WarnKey k_pools_fault = "no effect pools";

}  // namespace

// The component is looked up on each call and not kept, so the answer follows the object as it is
// now. Callers must test for nullptr.
recyle_inst* effect_pools(const Ref<GameObject>& pools, const Component& client) {
    if (GameObject* o = pools.get())
        if (auto* r = o->get_component<recyle_inst>()) return r;
    client.warn_once(k_pools_fault, PoolsFault{pools});
    return nullptr;
}

// Adds nothing when the pools can be reached. Otherwise it writes the same text that effect_pools
// would say, then marks it for this client.
void effect_pools_warning(const Ref<GameObject>& pools, std::vector<std::string>& out, const Component& client) {
    if (pools && pools->get_component<recyle_inst>()) return;
    out.push_back(str(PoolsFault{pools}));
    client.mark_warned(k_pools_fault);
}

}  // namespace warren
