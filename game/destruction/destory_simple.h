#pragma once
// A breakable prop (tagged "wood" or "glass" by the level). It breaks when
// its health falls below zero, and once set on fire it burns: every cycle of
// one frame plus one second it loses 100 health, shows `fire_on_object`,
// turns its skins to `Burned` below half health, and breaks at zero or below.
//
// Breaking (`Destroyy`) plays `break_sound`, removes the mesh renderers of
// `To_delte` and the colliders of `destroy_colliders`, frees the pieces of
// `To_drop` into the world (burnt if the prop was burning) and destroys the
// prop's own object.
//
// Callers: the shot queue (`Receive_DMG(dmg, false)`), fireballs
// (`Receive_DMG(dmg, true)`, `Destroyy` on glass) and the axe blade, which
// lowers `current_health` itself and calls `Destroyy`.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/ref.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class destory_simple : public Component {
    WARREN_COMPONENT(destory_simple)
public:
    std::vector<Ref<GameObject>> To_delte;
    std::vector<Ref<GameObject>> To_drop;
    std::vector<Ref<GameObject>> active_skins;
    std::vector<Ref<GameObject>> destroy_colliders;
    Asset<AudioClip> break_sound;
    Asset<Texture> Burned;
    int32_t health = 0;          // starting health, taken from current_health at start
    int32_t current_health = 0;  // health now; the designer sets the starting value here
    Ref<GameObject> fire_on_object;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;

    // Deals `dmg`; breaks below zero; with `fire`, sets the prop alight once.
    void Receive_DMG(int32_t dmg, bool fire);
    // Breaks the prop now, whatever its health.
    void Destroyy();

    bool burning() const { return already_fire; }

private:
    Sequence firee();
    void burn_skin(GameObject& o) const;

    bool already_fire = false;
};

}  // namespace warren
