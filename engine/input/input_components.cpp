/*
 * Adds the input module's component types to the registry it is given, so a caller needs none of
 * their headers; a new type needs its own include and add line here.
 */
#include "engine/input/input_components.h"

#include "engine/input/frame_rate_cap.h"
#include "engine/input/joystick.h"
#include "engine/input/key_binding.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_hud.h"
#include "engine/input/touch_layout.h"
#include "engine/input/touch_pad.h"
#include "engine/scene/registry.h"

namespace warren {

void register_input_components(ComponentRegistry& registry) {
    registry.add<Joystick>();
    registry.add<TouchButton>();
    registry.add<TouchPad>();
    registry.add<TouchHud>();
    registry.add<TouchLayout>();
    registry.add<FrameRateCap>();
    registry.add<KeyBinding>();
}

}  // namespace warren
