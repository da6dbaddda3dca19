#pragma once
// The hit marker: four short ticks round the crosshair (the middle of the
// view), each on a dark edge, when the player's shot or axe blow damages a bunny, shown for
// `duration` seconds of real time and fading over its second half. A hit on
// a head zone, or the hit that kills the bunny, shows the strong marker:
// `strong_scale` times larger, thicker, in `strong_color`. A new hit starts
// the marker again; a strong one is not weakened by a normal one that
// follows while it shows.
//
// It lives on the player's HUD object. The shot queue and the axe's blade
// keep that object in their field `hit_marker` and deal a bunny's damage
// through deal_marked below, which tells the marker what the hit was. It only
// draws: nothing the game computes reads it.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "engine/ui/hud_drawing.h"

namespace warren {

class bunny_receive_dmg;

class hit_marker : public HudDrawing {
    WARREN_COMPONENT(hit_marker)
public:
    float duration = 0.2f;        // seconds a marker shows
    float size = 0.9f;            // reach of a tick from the middle, in the menus' text heights
    float strong_scale = 1.5f;    // the strong marker's size and thickness, times the normal one's
    Vector3 color{1, 1, 1};       // sRGB
    Vector3 strong_color{1, 0.12f, 0.08f};

    float time_left = 0;  // seconds the marker still shows; 0: none
    bool strong = false;  // the marker showing is the strong one

    // A hit landed: strong for a head or a kill.
    void show(bool strong_hit);

    void reflect(Reflector& r) override;
    void update() override;
    void draw(ControlDrawList& out) const override;

    // Deals `dmg` to `zone` by its take_dmg and shows the marker on `marker`
    // (an object carrying a hit_marker, or none): strong when the zone is a
    // head or the hit kills the bunny. A bunny dead before the hit shows none.
    static void deal_marked(bunny_receive_dmg& zone, int32_t dmg, const Ref<GameObject>& marker);
};

}  // namespace warren
