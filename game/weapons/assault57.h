#pragma once
// The assault rifle. Its state code is the animator integer "assault57";
// it carries two holder rails (a for sights, b for lamps), eight sights,
// lamps, lasers and four suppressors, shown as their flags say. Its second
// suppressor is the "suppressor_mac10" of level files.
//
// change_equipment hides every part and both rails, raises a rail's flag
// when a part that sits on it is fitted (nothing lowers it: a rail once
// shown stays), shows the raised rails, then the fitted parts in catalogue
// order, each sight after its extra object. The extra sight objects are
// hidden only by turn_off_weapon, so one stays after its sight is removed.

#include <array>

#include "game/weapons/attachment_set.h"
#include "game/weapons/firearm.h"

namespace warren {

class assault57 : public firearm {
    WARREN_COMPONENT(assault57)
public:
    // Aim-camera places of the sights, and the extra objects some sights show.
    Vector3 red_dot_a_cam, red_dot_b_cam, red_dot_c_cam;
    Ref<GameObject> red_dot_c_cam_obj;
    Vector3 red_dot_d_cam, red_dot_e_cam;
    Ref<GameObject> red_dot_e_cam_obj;
    Vector3 scope_a_cam;
    Ref<GameObject> scope_a_cam_obj;
    Vector3 scope_b_cam;
    Ref<GameObject> scope_b_cam_obj;
    Vector3 scope_c_cam;
    Ref<GameObject> scope_c_cam_obj;
    attachment_set<bool> fitted;                             // "<part>_bool": the part is fitted
    Ref<GameObject> Equipment_holder_a, Equipment_holder_b;  // a carries sights, b lamps
    attachment_set<Ref<GameObject>> parts;                   // the part objects, one per flag
    Vector3 shoot_origin_none_suppressor, shoot_origin_suppressor;  // muzzle point without and with a suppressor
    bool scope = false;  // a sight is fitted: the plain aim place is skipped
    bool Equipment_holder_a_bool = false, Equipment_holder_b_bool = false;

    assault57();
    const firearm_rules& rules() const override;
    void change_equipment() override;
    // By the rifle's table: a lamp or laser pushes off its one rival, fitted
    // before that exchange (so the same lamp picked again is used up) and
    // raises the lamp rail; a sight drops every fitted sight, the same one
    // too, and raises the sight rail; a suppressor drops every fitted one.
    bool fit(std::string_view part, dropped_parts& dropped) override;

protected:
    void reflect_attachments(Reflector& r) override;
    std::span<const sight_mount> sights() const override { return sights_; }
    bool aim_taken_by_sight() const override { return scope; }
    bool suppressor_fitted() const override;
    void hide_parts() override;

private:
    // The extra object a part's sight shows with it, or none.
    Ref<GameObject>* extra_object(size_t part);

    std::array<sight_mount, 8> sights_;
};

}  // namespace warren
