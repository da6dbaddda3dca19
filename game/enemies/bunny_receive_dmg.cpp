/*
 * Converts a hit on one bone into lost health for the whole bunny, and on a head into wear of the
 * head as well. take_dmg works out the amount, head_break swaps the skins, and hurt_bunny lowers
 * the health and calls the bunny's dead() once it is below 0. That call sets `dead` on the zones
 * in the bunny's bones, which shuts hurt_bunny but leaves the head's own counter running.
 */
#include "game/enemies/bunny_receive_dmg.h"

#include <limits>

#include "engine/core/log.h"
#include "engine/physics/box_collider.h"
#include "engine/scene/scene.h"
#include "game/enemies/killer_bunny.h"

namespace warren {

void bunny_receive_dmg::reflect(Reflector& r) {
    r.field("is_head", is_head);
    r.state("head_destroyed", head_destroyed);
    r.field("head_break_force", head_break_force);
    r.field("If_head_then_parts", If_head_then_parts);
    r.field("killer_buny_without_head", killer_buny_without_head);
    r.field("main_bunny_skin", main_bunny_skin);
    r.field("head_shot_blood_tex", head_shot_blood_tex);
    r.field("bunny_main", bunny_main);
    r.state("dead", dead);
    // Fireballs look these two up by name, so renaming one here means changing flame_script.cpp
    // too.
    r.operation("take_dmg", this, &bunny_receive_dmg::take_dmg);
    r.operation("Burn_me", this, &bunny_receive_dmg::Burn_me);
}

void bunny_receive_dmg::configuration_warnings(std::vector<std::string>& out) const {
    if (GameObject* b = bunny_main.get()) {
        if (!b->get_component<killer_bunny>())
            out.push_back(str("bunny_main (", b->path(), ") has no killer_bunny; hits here harm nothing"));
    } else {
        out.push_back("bunny_main is empty; hits here harm nothing");
    }
    if (!game_object().compare_tag("body"))
        out.push_back(str("the zone's object is tagged \"", game_object().tag(), "\", not \"body\"; shots pass it by"));
    if (is_head && !get_component<BoxCollider>())
        out.push_back("a head zone needs a BoxCollider on its object; a broken head would still be hit");
}

killer_bunny* bunny_receive_dmg::bunny() const {
    GameObject* b = bunny_main.get();
    return b ? b->get_component<killer_bunny>() : nullptr;
}

void bunny_receive_dmg::hurt_bunny(int64_t dmg) {
    // Keeps hits on a corpse from running the bunny's dead() again.
    if (dead) return;
    killer_bunny* k = bunny();
    if (!k) {
        warn_once("no bunny", "bunny_main has no killer_bunny; the hit harms nothing");
        return;
    }
    k->lose_health(dmg);
    // Exactly 0 is not death: 40 health less 40 leaves the bunny standing, and one more point
    // kills it.
    if (k->health < 0) k->dead();
}

void bunny_receive_dmg::take_dmg(int32_t dmg) {
    if (!is_head) {
        hurt_bunny(dmg);
        return;
    }
    // The head counts every hit twice, against itself and against the bunny;
    // worked out wide so that a huge hit cannot wrap round.
    const int64_t doubled = 2 * static_cast<int64_t>(dmg);
    // With a strength of 50, a hit of 30 counts as 60: the strength becomes -10, the head breaks
    // and the bunny loses 60 health.
    const int64_t force = static_cast<int64_t>(head_break_force) - doubled;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    head_break_force = static_cast<int32_t>(force < lo ? lo : (force > hi ? hi : force));
    if (head_break_force < 0) head_break();
    // Still works after head_break(), which removes this zone only at the end of the frame.
    hurt_bunny(doubled);
}

void bunny_receive_dmg::head_break() {
    if (GameObject* o = main_bunny_skin.get()) o->set_active(false);
    if (GameObject* o = killer_buny_without_head.get()) o->set_active(true);
    if (GameObject* o = If_head_then_parts.get()) o->set_active(true);
    if (BoxCollider* box = get_component<BoxCollider>()) scene().destroy(*box);
    scene().destroy(*this);
}

void bunny_receive_dmg::Burn_me() {
    if (killer_bunny* k = bunny()) k->start_burning();
}

}  // namespace warren
