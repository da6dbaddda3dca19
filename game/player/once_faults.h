#pragma once
// Faults of a touch rig's designer data that are said once: at load (through
// configuration_warnings, which marks them) or, if the data went wrong later,
// the first time a frame meets them. Each component keeps one of these and
// numbers its own faults as bits.

#include <cstdint>

#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

struct OnceFaults {
    uint32_t said = 0;

    void mark(uint32_t fault) { said |= fault; }
    template <class... A>
    void say(const Component& c, uint32_t fault, const A&... what) {
        if (said & fault) return;
        said |= fault;
        Log::warning(str(c.game_object().path(), ": ", c.type_name(), ": ", what..., " (said once)"));
    }
};

}  // namespace warren
