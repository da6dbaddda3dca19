/*
 * Exposes a pickup's ID to level data and warns when the ID is empty or the object's tag differs
 * from "eq".
 */
#include "game/player/equipment.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"

namespace warren {

void equipment::reflect(Reflector& r) { r.field("ID", ID); }

void equipment::configuration_warnings(std::vector<std::string>& out) const {
    // Independent of the tag test, so one object can receive both warnings.
    if (ID.empty()) out.push_back("ID is empty: pressing E on it picks up nothing");
    if (game_object().tag() != "eq")
        out.push_back(str("on an object tagged \"", game_object().tag(),
                          "\": the use ray takes only objects tagged \"eq\", so E never picks it up"));
}

}  // namespace warren
