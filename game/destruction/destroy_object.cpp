/*
 * Turns damage into the break of a door or of its glass pane. Input_damage lowers one of two
 * separate strengths, and the one that falls below zero starts its own break. Destroy_object
 * strips a break_able door and shows its pieces, or else only unhinges and retags it; it runs
 * Destroy_glass too when connected_glass is set. Both breaks do nothing unless is_door is set,
 * though the strengths still fall.
 */
#include "game/destruction/destroy_object.h"

#include <algorithm>
#include <limits>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/hinge_joint.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

// Subtracts in 64 bits and clamps, so the result can't wrap: -2147483640 lowered by 100 gives
// -2147483648, not a large positive strength.
int32_t lowered(int32_t strength, int32_t by) {
    const int64_t v = static_cast<int64_t>(strength) - by;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Pane parts of these names keep their colliders: the frame's sides still block.
bool keeps_collider(const GameObject& o) { return o.name() == "left" || o.name() == "right"; }

}  // namespace

void destroy_object::reflect(Reflector& r) {
    r.field("strenght", strenght);
    r.field("glass_strenght", glass_strenght);
    r.field("is_door", is_door);
    r.field("break_able", break_able);
    r.field("connected_glass", connected_glass);
    r.field("break_pieces", break_pieces);
    r.field("to_disaper", to_disaper);
    r.field("break_pieces_glass", break_pieces_glass);
    r.field("to_disaper_glass", to_disaper_glass);
    r.field("door_without_glass", door_without_glass);
    r.field("glass_breaks", glass_breaks);
    r.operation("Input_damage", this, &destroy_object::Input_damage);
    r.operation("Destroy_object", this, &destroy_object::Destroy_object);
    r.operation("Destroy_glass", this, &destroy_object::Destroy_glass);
}

void destroy_object::configuration_warnings(std::vector<std::string>& out) const {
    for (size_t i = 0; i < to_disaper.size(); ++i)
        if (const GameObject* o = to_disaper[i].get();
            o && !o->get_component<Collider>() && !o->get_component<MeshRenderer>() && !o->get_component<HingeJoint>())
            out.push_back(str("to_disaper[", i, "] (", o->path(),
                              ") has no collider, MeshRenderer or HingeJoint; the door break takes nothing from it"));
    // A part named "left" or "right" keeps its collider in Destroy_glass, so only a MeshRenderer
    // gives the break something to take; a collider alone still earns the warning.
    for (size_t i = 0; i < to_disaper_glass.size(); ++i)
        if (const GameObject* o = to_disaper_glass[i].get();
            o && !o->get_component<MeshRenderer>() && (keeps_collider(*o) || !o->get_component<Collider>()))
            out.push_back(str("to_disaper_glass[", i, "] (", o->path(),
                              ") has no MeshRenderer", keeps_collider(*o) ? "" : " or collider", "; the pane break takes nothing from it"));
    // The breaks only ever switch pieces on, so a piece that starts active would show beside the
    // whole door. Empty references and templates are passed over.
    auto placed_inactive = [&](const char* list, const std::vector<Ref<GameObject>>& v) {
        for (size_t i = 0; i < v.size(); ++i)
            if (const GameObject* o = v[i].get(); o && !o->is_template() && o->active_self())
                out.push_back(str(list, "[", i, "] (", o->path(), ") is active; pieces are placed inactive and shown by the break"));
    };
    placed_inactive("break_pieces", break_pieces);
    placed_inactive("break_pieces_glass", break_pieces_glass);
    // Without break_able, Destroy_object touches nothing but this object's own hinge and tag.
    if (!break_able && is_door && !game_object().get_component<HingeJoint>())
        out.push_back("the door is not break_able and has no HingeJoint; its break only changes its tag");
}

// Zero still holds: a strenght of 50 hit for 50 stays up at 0, and one more point of damage breaks
// it.
void destroy_object::Input_damage(int32_t value, bool is_glass) {
    if (is_glass) {
        glass_strenght = lowered(glass_strenght, value);
    } else {
        strenght = lowered(strenght, value);
        if (strenght < 0) Destroy_object();
    }
    if (is_glass && glass_strenght < 0) Destroy_glass();
}

void destroy_object::Destroy_object() {
    if (!is_door) return;
    Scene& s = scene();
    if (break_able) {
        // An entry may hold any mix of the three components; the object itself stays, losing just
        // the first of each kind.
        for (const Ref<GameObject>& r : to_disaper) {
            GameObject* o = r.get();
            if (!o) continue;
            if (Collider* c = o->get_component<Collider>()) s.destroy(*c);
            if (MeshRenderer* mr = o->get_component<MeshRenderer>()) s.destroy(*mr);
            if (HingeJoint* h = o->get_component<HingeJoint>()) s.destroy(*h);
        }
        for (const Ref<GameObject>& r : break_pieces)
            if (GameObject* o = r.get()) o->set_active(true);
        if (connected_glass) Destroy_glass();
        // Must follow Destroy_glass, which activates this same object: when the whole door breaks,
        // the paneless door has to go as well.
        if (GameObject* d = door_without_glass.get()) s.destroy(*d);
        return;
    }
    if (HingeJoint* h = game_object().get_component<HingeJoint>()) s.destroy(*h);
    // Other tags are left as they are.
    if (game_object().compare_tag("wood_door")) game_object().set_tag("wood");
    else if (game_object().compare_tag("metall_door")) game_object().set_tag("metall");
}

void destroy_object::Destroy_glass() {
    if (!is_door) return;
    Scene& s = scene();
    AudioSource::play_clip_at_point(s, glass_breaks, transform().position());
    for (const Ref<GameObject>& r : to_disaper_glass) {
        GameObject* o = r.get();
        if (!o) continue;
        if (!keeps_collider(*o))
            if (Collider* c = o->get_component<Collider>()) s.destroy(*c);
        if (MeshRenderer* mr = o->get_component<MeshRenderer>()) s.destroy(*mr);
    }
    for (const Ref<GameObject>& r : break_pieces_glass)
        if (GameObject* o = r.get()) o->set_active(true);
    if (GameObject* d = door_without_glass.get()) d->set_active(true);
}

}  // namespace warren
