#pragma once
// The old pistol: the firearm design with its own state codes (it tells a
// loaded magazine from an empty one), a faster bolt, code -1 when put away,
// one holder and one sight that pulls the camera even during a reload.

#include "game/weapons/firearm.h"

namespace warren {

class old_pistol : public firearm {
    WARREN_COMPONENT(old_pistol)
public:
    Ref<GameObject> Equipment_holder;  // the single rail
    bool lamp_laser_a_bool = false, lamp_laser_b_bool = false, laser_a_bool = false;
    bool suppressor_a_bool = false, suppressor_c_bool = false, suppressor_d_bool = false;
    Ref<GameObject> lamp_laser_a, lamp_laser_b, laser_a;
    Ref<GameObject> suppressor_a, suppressor_c, suppressor_d;
    Vector3 red_dot_a_cam;
    bool red_dot_a_bool = false;
    Ref<GameObject> red_dot_a;
    Vector3 shoot_origin_none_suppressor, shoot_origin_suppressor;

    const firearm_rules& rules() const override;
    // Hides every part, then shows the fitted ones: the red dot, lamps and
    // laser each with the rail, the suppressors without it.
    void change_equipment() override;

protected:
    void reflect_lead(Reflector& r) override;
    void reflect_attachments(Reflector& r) override;
    std::span<const sight_mount> sights() const override { return {&sight_, 1}; }
    bool aim_taken_by_sight() const override { return red_dot_a_bool; }
    bool suppressor_fitted() const override { return suppressor_a_bool || suppressor_c_bool || suppressor_d_bool; }
    void hide_parts() override;

private:
    sight_mount sight_{&red_dot_a_bool, &red_dot_a_cam};
};

}  // namespace warren
