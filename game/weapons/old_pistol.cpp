/*
 * Supplies what sets this pistol apart from the shared firearm design: a constant rule set, and
 * the showing and hiding of its attachments. The *_bool flags say what is fitted, and
 * change_equipment() makes the part objects agree with them. hide_parts() touches the objects but
 * not the flags, so a later change_equipment() brings the same fit back.
 */
#include "game/weapons/old_pistol.h"

#include <utility>

namespace warren {

namespace {

using enum when;
// Rows apply in order, none while reloading; "loaded" is at least one round.
constexpr state_row k_rows[] = {
    // aim  fire  walking running loaded  code  "weapon_speed"
    {yes, no, any, any, yes, 5, speed_rule::unchanged},          // aiming
    {yes, no, any, any, no, 6, speed_rule::unchanged},           // aiming, empty
    {no, no, any, any, yes, 0, speed_rule::unchanged},           // idle
    {no, no, any, any, no, 1, speed_rule::unchanged},            // idle, empty
    {no, any, yes, any, yes, 3, speed_rule::walk_or_side},       // walking
    {yes, any, yes, any, yes, 8, speed_rule::walk},              // walking while aiming
    {no, any, yes, any, no, 4, speed_rule::walk_or_side},        // walking, empty
    {yes, any, yes, any, no, 9, speed_rule::walk},               // walking while aiming, empty
    {any, any, any, yes, yes, 12, speed_rule::unchanged},        // running
    {any, any, any, yes, no, 13, speed_rule::unchanged},         // running, empty
    {yes, yes, any, no, yes, 7, speed_rule::unchanged},          // firing while aiming
    {no, yes, any, no, yes, 2, speed_rule::unchanged},           // firing from the hip
};

// More than one of the rows can match, so their order matters: walking, aiming and firing with a
// round loaded fits both the row with code 8 and the one with code 7. Firing while standing still
// with an empty magazine fits none of them.
constexpr firearm_rules k_rules{
    .code_parameter = "old_pistol",
    .bolt_step = 0.15f,
    .init_sets_code = false,
    .rows = k_rows,
    .reload_empty_code = 11,
    .reload_unempty_code = 10,
    .reload_empty_time = 1.16f,
    .reload_unempty_time = 1.37f,
    .put_away_code = -1,
    .sight_waits_for_reload = false,
};

}  // namespace

// The rules have static storage, so the reference stays valid for the whole run and all old
// pistols share it.
const firearm_rules& old_pistol::rules() const { return k_rules; }

namespace {

// An unset reference is passed over, so a pistol may lack some of its parts.
void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->set_active(on);
}

}  // namespace

void old_pistol::change_equipment() {
    // Hiding everything first lets this run again after a flag is cleared: the part that was taken
    // off stays hidden. A new part belongs in this list and in the one in hide_parts().
    for (const Ref<GameObject>* o : {&Equipment_holder, &lamp_laser_a, &lamp_laser_b, &laser_a, &suppressor_a,
                                     &suppressor_c, &suppressor_d, &red_dot_a})
        show(*o, false);
    // Each pair copies the flag but points at the reference, so the table is built afresh on each
    // call.
    const std::pair<bool, const Ref<GameObject>*> on_rail[] = {
        {red_dot_a_bool, &red_dot_a}, {lamp_laser_a_bool, &lamp_laser_a}, {lamp_laser_b_bool, &lamp_laser_b}, {laser_a_bool, &laser_a}};
    for (const auto& [set, part] : on_rail) {
        if (!set) continue;
        show(*part, true);
        // The rail has no flag of its own; one fitted part is enough to show it. With only
        // laser_a_bool set, laser_a and the holder appear.
        show(Equipment_holder, true);
    }
    if (suppressor_a_bool) show(suppressor_a, true);
    if (suppressor_c_bool) show(suppressor_c, true);
    if (suppressor_d_bool) show(suppressor_d, true);
    place_muzzle(shoot_origin_none_suppressor, shoot_origin_suppressor);
}

void old_pistol::hide_parts() {
    for (const Ref<GameObject>* o : {&Equipment_holder, &red_dot_a, &lamp_laser_a, &lamp_laser_b, &laser_a, &suppressor_a,
                                     &suppressor_c, &suppressor_d})
        show(*o, false);
}

void old_pistol::reflect_lead(Reflector& r) { r.field("Equipment_holder", Equipment_holder); }

void old_pistol::reflect_attachments(Reflector& r) {
    r.field("lamp_laser_a_bool", lamp_laser_a_bool);
    r.field("lamp_laser_b_bool", lamp_laser_b_bool);
    r.field("laser_a_bool", laser_a_bool);
    r.field("suppressor_a_bool", suppressor_a_bool);
    r.field("suppressor_c_bool", suppressor_c_bool);
    r.field("suppressor_d_bool", suppressor_d_bool);
    r.field("lamp_laser_a", lamp_laser_a);
    r.field("lamp_laser_b", lamp_laser_b);
    r.field("laser_a", laser_a);
    r.field("suppressor_a", suppressor_a);
    r.field("suppressor_c", suppressor_c);
    r.field("suppressor_d", suppressor_d);
    r.field("red_dot_a_cam", red_dot_a_cam);
    r.field("red_dot_a_bool", red_dot_a_bool);
    r.field("red_dot_a", red_dot_a);
    r.field("shoot_origin_none_suppressor", shoot_origin_none_suppressor);
    r.field("shoot_origin_suppressor", shoot_origin_suppressor);
}

}  // namespace warren
