/*
 * Writes the error lines behind refuse and hold_to_rule, each led by the object's path so that the
 * component can be found in the scene.
 */
#include "engine/physics/refusal.h"

#include "engine/scene/game_object.h"

namespace warren {

void report_refusal(const Component& c, const std::string& what) {
    Log::error(str(c.game_object().path(), ": ", c.type_name(), " refused ", what));
}

void report_held(const Component& c, const char* name, const std::string& was, const std::string& now) {
    Log::error(str(c.game_object().path(), ": ", c.type_name(), ".", name, " is ", was, "; using ", now));
}

}  // namespace warren
