#pragma once
// What a held weapon needs of the one who carries it, and nothing more: the
// stance of the last physics step, the shot queue, the view in use and the
// kick of a shot. polygon_fps_controller implements it; the weapons look it
// up on their `player` object each time they need it and never learn which
// component it is, so the player may include the weapons and not the other
// way round.

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class weapon_bearer : public Component {
public:
    // The flags a held weapon copies every frame, as the last physics step left them.
    struct stance {
        bool running = false, walking = false, walking_side = false, duck_walk = false;
        bool reload = false;       // the reload key is held
        bool cam_toggled = false;  // the third-person view is requested
    };
    virtual stance bearer_stance() const = 0;
    // The object that carries the shot queue; a firearm takes it when drawn.
    virtual Ref<GameObject> shot_queue() const = 0;
    // Called by the held weapon every frame with the view it uses: true for
    // the first person, which hides the bearer's heads; false shows them.
    virtual void use_first_person_view(bool first_person) = 0;
    // A shot's kick to the view in degrees (a negative vertical value raises
    // it), taken once by the bearer's next look.
    virtual void kick_view(float vertical, float horizontal) = 0;
};

}  // namespace warren
