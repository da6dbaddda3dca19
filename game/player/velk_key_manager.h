#pragma once
// The desktop keys of the joystick-driven player and its companions, fixed
// for the whole run: Jump (Space) for the wall-run's jump off the wall, Run
// (Left Shift) for the joystick walker, Grapple (E) for the grappling hook.
// On a touch screen the same actions come from on-screen buttons that each
// component names in its own fields.

#include "engine/input/keys.h"

namespace warren {

struct Velk_KeyManager {
    static const Key Jump;
    static const Key Run;
    static const Key Grapple;
};

}  // namespace warren
