#pragma once
// The old pistol: the firearm design with its own state codes (it tells a
// loaded magazine from an empty one), a faster bolt, code -1 when put away,
// one holder and one sight that pulls the camera even during a reload.
// It carries the laser family, the first red dot and three suppressors, each
// with a fitted flag and a part object kept in attachment sets; the other
// parts of the sets are never fitted and are no fields of its level data.

#include "game/weapons/attachment_set.h"
#include "game/weapons/firearm.h"

namespace warren {

class old_pistol : public firearm {
    WARREN_COMPONENT(old_pistol)
public:
    Ref<GameObject> Equipment_holder;  // the single rail
    attachment_set<bool> fitted;              // "<part>_bool": the part is fitted
    attachment_set<Ref<GameObject>> parts;    // the part objects, one per flag
    Vector3 red_dot_a_cam;
    Vector3 shoot_origin_none_suppressor, shoot_origin_suppressor;

    const firearm_rules& rules() const override;
    // Hides every part, then shows the fitted ones: the red dot, lamps and
    // laser each with the rail, the suppressors without it.
    void change_equipment() override;
    // By the pistol's table: one of the laser family drops the whole family,
    // the red dot drops itself, a suppressor drops every fitted one; each
    // drops first and fits the picked part after. Nothing else fits.
    bool fit(std::string_view part, dropped_parts& dropped) override;

protected:
    void reflect_lead(Reflector& r) override;
    void reflect_attachments(Reflector& r) override;
    std::span<const sight_mount> sights() const override { return {&sight_, 1}; }
    bool aim_taken_by_sight() const override { return fitted.red_dot_a; }
    bool suppressor_fitted() const override { return fitted.suppressor_a || fitted.suppressor_c || fitted.suppressor_d; }
    void hide_parts() override;

private:
    sight_mount sight_{&fitted.red_dot_a, &red_dot_a_cam};
};

}  // namespace warren
