#pragma once
// A damage zone: one on every bone of a killer bunny that can be hit, next to
// the bone's collider and rigid body, on an object tagged "body". Shots, the
// axe blade and fireballs deal damage and set fire only through these. A head
// zone doubles what it passes on, against its own strength as well as the
// bunny's health, and breaks off when its strength goes below 0: the skin
// turns headless, the head's pieces show, and the zone and its box collider
// go at the end of the frame.

#include <cstdint>

#include "engine/core/ref.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class killer_bunny;

class bunny_receive_dmg : public Component {
    WARREN_COMPONENT(bunny_receive_dmg)
public:
    bool is_head = false;
    bool head_destroyed = false;          // no behaviour uses it
    int32_t head_break_force = 0;         // the head's strength left; off when below 0
    Ref<GameObject> If_head_then_parts;   // shown when the head comes off
    Ref<GameObject> killer_buny_without_head;  // shown when the head comes off
    Ref<GameObject> main_bunny_skin;      // hidden when the head comes off
    Asset<Texture> head_shot_blood_tex;   // no behaviour uses it
    Ref<GameObject> bunny_main;           // the bunny's root, with its killer_bunny
    bool dead = false;                    // set by the bunny's death: health is no longer lowered

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    // Deals `dmg` (doubled on the head). Health is lowered only while the
    // zone is not dead; a dead bunny's head can still be broken off.
    void take_dmg(int32_t dmg);
    // Takes the head off. Called by take_dmg only.
    void head_break();
    // Sets the bunny alight; nothing without a bunny.
    void Burn_me();

private:
    killer_bunny* bunny() const;
    void hurt_bunny(int64_t dmg);
};

}  // namespace warren
