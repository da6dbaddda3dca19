/*
 * Keeps a growing list of objects for other code to read, filled from level data through
 * reflection and at run time through Add_Target, which skips null.
 */
#include "game/enemies/targets_for_bunny.h"

#include "engine/core/log.h"

namespace warren {

void targets_for_bunny::reflect(Reflector& r) {
    r.field("bunny_targets", bunny_targets);
    r.operation("Add_Target", this, &targets_for_bunny::Add_Target);
}

void targets_for_bunny::Add_Target(GameObject* me) {
    if (!me) {
        Log::warning(str(game_object().path(), ": targets_for_bunny.Add_Target: no object given; nothing registered"));
        return;
    }
    bunny_targets.emplace_back(me);
}

}  // namespace warren
