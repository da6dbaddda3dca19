/*
 * Shows the hit effect of whatever lies at the centre of the main camera's view, without a shot
 * being fired. A key press or the reflected operation casts the ray; the tag of the object struck
 * selects an effect from the surface table, which is then requested from the pools found at
 * waking. A second key only calls the bindings the level gives it.
 */
#include "game/hits/debug_hit_effects.h"


#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "game/hits/recyle_inst.h"
#include "game/hits/surface_table.h"

namespace warren {

void debug_hit_effects::reflect(Reflector& r) {
    r.field("effect_key", effect_key);
    r.field("max_distance", max_distance).above(0).unit("m").why("the probe ray reaches nothing");
    r.field("action_key", action_key);
    r.field("on_action_key", on_action_key);
    r.state("recyle_particles_performance", recyle_particles_performance);
    r.operation("probe", this, &debug_hit_effects::probe_now);
}

void debug_hit_effects::awake() { recyle_particles_performance = Ref<GameObject>(scene().find_with_tag(k_effect_pools_tag)); }

void debug_hit_effects::configuration_warnings(std::vector<std::string>& out) const {
    if (effect_key == Key::none && action_key == Key::none) out.push_back("effect_key and action_key are both None: it does nothing");
    if (!on_action_key.empty() && action_key == Key::none) out.push_back("on_action_key is bound but action_key is None: no key calls it");
    if (!game_object().is_template()) effect_pools_warning(recyle_particles_performance, out, *this);
}

// The keys are tested separately: if both are set to the same one, the probe runs first and the
// bindings follow in list order.
void debug_hit_effects::update() {
    const InputState& in = Input::of(*this);
    if (effect_key != Key::none && in.get_key_down(effect_key)) probe();
    if (action_key != Key::none && in.get_key_down(action_key))
        for (const Binding& b : on_action_key) b.invoke();
}

void debug_hit_effects::probe_now() { probe(); }

// True means the ray struck something, not that an effect was shown: the answer of request_for_tag
// is dropped.
bool debug_hit_effects::probe() {
    Camera* cam = Camera::main(scene());
    if (!cam) {
        warn_once("no camera", "there is no main camera to probe from");
        return false;
    }
    const Ray ray = cam->viewport_point_to_ray({0.5f, 0.5f, 0});
    RaycastHit hit;
    // Written as a negated test so that a NaN distance is refused along with 0 and negative ones,
    // before the ray is cast.
    if (!(max_distance > 0) || !PhysicsWorld::of(scene()).raycast(ray.origin, ray.direction, hit, max_distance)) return false;
    request_for_tag(hit.game_object ? hit.game_object->tag() : std::string(k_untagged), hit.point, hit.normal);
    return true;
}

// False only when the table has no effect for the tag; missing pools still give true.
bool debug_hit_effects::request_for_tag(const std::string& tag, const Vector3& point, const Vector3& normal) {
    const impact_effect effect = surface_answer_for(tag, hit_source::probe).effect;
    if (effect == impact_effect::none) {
        // The tag is part of the key, so each tag without an effect gets its own warning.
        warn_once({"no effect for tag", WarnKey(tag).value()}, "no effect for a surface tagged \"", tag, "\"");
        return false;
    }
    if (recyle_inst* pools = effect_pools(recyle_particles_performance, *this))
        request_effect(*pools, effect, point, normal);
    return true;
}

}  // namespace warren
