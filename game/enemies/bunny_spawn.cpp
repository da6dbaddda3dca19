/*
 * Releases copies of a bunny template at random child positions, paced by a counter of physics
 * steps. All the work is done in fixed_update(), and a template or spawn point that is missing
 * costs only a warning.
 */
#include "game/enemies/bunny_spawn.h"

#include <limits>

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/enemies/killer_bunny.h"

namespace warren {

void bunny_spawn::reflect(Reflector& r) {
    r.field("start_bunny_spawn", start_bunny_spawn);
    r.field("killer_bunny", killer_bunny);
    r.field("spawn_ticks", spawn_ticks);
    r.field("spawn_ticks_current", spawn_ticks_current);
    r.state("in_spawn", in_spawn);
}

void bunny_spawn::configuration_warnings(std::vector<std::string>& out) const {
    if (GameObject* t = killer_bunny.get()) {
        // The member killer_bunny hides the class of the same name, hence the `warren::`.
        if (!t->get_component<warren::killer_bunny>())
            out.push_back(str("killer_bunny (", t->path(), ") has no killer_bunny component; nothing is spawned"));
    } else {
        out.push_back("killer_bunny is empty; nothing is spawned");
    }
    if (transform().child_count() == 0) out.push_back("the spawner has no children, so no spawn point; nothing is spawned");
}

void bunny_spawn::fixed_update() {
    // Stops at the lowest value, since going further would overflow a signed integer.
    if (spawn_ticks_current > std::numeric_limits<int32_t>::min()) --spawn_ticks_current;
    // With spawn_ticks at 2 the counter runs 2, 1, 0, -1, so a bunny comes every third step; a
    // negative spawn_ticks gives one every step.
    if (!start_bunny_spawn || spawn_ticks_current >= 0 || in_spawn) return;
    // Reset before the checks below, so a failed attempt also waits the full interval.
    spawn_ticks_current = spawn_ticks;
    GameObject* tpl = killer_bunny.get();
    if (!tpl || !tpl->get_component<warren::killer_bunny>()) {
        if (tpl) warn_once("not a bunny", "killer_bunny is ", *tpl, ", not a bunny template; nothing is spawned");
        else warn_once("not a bunny", "killer_bunny is empty, not a bunny template; nothing is spawned");
        return;
    }
    const size_t n = transform().child_count();
    if (n == 0) {
        warn_once("no spawn points", "no children, so no spawn point; nothing is spawned");
        return;
    }
    const int32_t i = random().range(0, static_cast<int32_t>(n) - 1);
    scene().instantiate_by(*this, *tpl, transform().child(static_cast<size_t>(i)).position(), transform().rotation());
}

}  // namespace warren
