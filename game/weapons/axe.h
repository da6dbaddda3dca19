#pragma once
// The fire axe: the melee held weapon. Each frame it samples the buttons,
// copies the player's stance, starts a swing while "Fire1" is held (not while
// running), writes its state code to the animator integer "axe" and eases
// the aim camera. A swing (`hit`) plays the swing sound and, for the last
// 0.576975 s of its 0.676975 s, switches the blade object on; the blade's
// crowbar_hit does the damage. A held button chains swing after swing.
//
// Per frame, in this order: Input_Status, stance copies, swing gate, state
// code, cam_equipment.

#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/scene/reflect.h"
#include "engine/scene/sequence.h"
#include "game/weapons/held_weapon.h"

namespace warren {

class axe : public held_weapon {
    WARREN_COMPONENT(axe)
public:
    Asset<AudioClip> axe_hit_sound;  // one per swing, at Shoot_start_point
    Ref<GameObject> hit_collider;     // the blade, carrying crowbar_hit; on only in the hit window

    // Seconds from the swing's start (its first frame after the press) to the
    // blade coming on, and the blade's time on.
    static constexpr float k_wind_up = 0.1f;
    static constexpr float k_blade_time = 0.576975f;
    static constexpr float k_sound_distance = 10.0f;  // metres the swing is heard

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    // A swing abandoned by putting the axe away blocks no new one and leaves no blade on.
    void on_enable() override;
    void update() override;

    // Sets the code to -1 while the axe is put away.
    void turn_off_weapon() override;
    void cam_equipment();
    // The swing; started by the swing gate and by its own last step.
    Sequence hit();

private:
    void state_code();
    void swing_sound();
};

}  // namespace warren
