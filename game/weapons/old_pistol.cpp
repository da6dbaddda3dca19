#include "game/weapons/old_pistol.h"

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

// The parts the pistol carries. Its second suppressor would go by its own name.
constexpr size_t k_red_dot_a = attachment_part("red_dot_a");
constexpr size_t k_lasers[] = {attachment_part("laser_a"), attachment_part("lamp_laser_a"), attachment_part("lamp_laser_b")};
constexpr size_t k_red_dot[] = {k_red_dot_a};
constexpr size_t k_suppressors[] = {attachment_part("suppressor_a"), attachment_part("suppressor_c"),
                                    attachment_part("suppressor_d")};
// On the rail, in the order they show (each brings the rail with it).
constexpr size_t k_on_rail[] = {k_red_dot_a, attachment_part("lamp_laser_a"), attachment_part("lamp_laser_b"),
                                attachment_part("laser_a")};
// The level fields before the red dot's: the laser family, then the suppressors.
constexpr size_t k_leading_fields[] = {attachment_part("lamp_laser_a"), attachment_part("lamp_laser_b"),
                                       attachment_part("laser_a"),      attachment_part("suppressor_a"),
                                       attachment_part("suppressor_c"), attachment_part("suppressor_d")};
const attachment_keys k_flag_keys("_bool", "suppressor_clusterSub");
const attachment_keys k_part_keys("", "suppressor_clusterSub");

constexpr attachment_row<old_pistol> k_attachment_rows[] = {
    // picks       drops          fitted first
    {k_lasers, k_lasers, false},
    {k_red_dot, k_red_dot, false},
    {k_suppressors, k_suppressors, false},
};

using parts_of = attachment_set<Ref<GameObject>>;
using flags_of = attachment_set<bool>;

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
    const auto part = parts_of::members();
    const auto flag = flags_of::members();
    show(Equipment_holder, false);
    for (size_t i : k_leading_fields) show(parts.*part[i], false);
    show(parts.red_dot_a, false);
    for (size_t i : k_on_rail) {
        if (!(fitted.*flag[i])) continue;
        show(parts.*part[i], true);
        show(Equipment_holder, true);
    }
    for (size_t i : k_suppressors)
        if (fitted.*flag[i]) show(parts.*part[i], true);
    place_muzzle(shoot_origin_none_suppressor, shoot_origin_suppressor);
}

bool old_pistol::fit(std::string_view part, dropped_parts& dropped) {
    return fit_by_rows<old_pistol>(*this, k_attachment_rows, part, dropped);
}

void old_pistol::hide_parts() {
    const auto part = parts_of::members();
    show(Equipment_holder, false);
    for (size_t i : k_on_rail) show(parts.*part[i], false);
    for (size_t i : k_suppressors) show(parts.*part[i], false);
}

void old_pistol::reflect_lead(Reflector& r) { r.field("Equipment_holder", Equipment_holder); }

void old_pistol::reflect_attachments(Reflector& r) {
    reflect_attachment_parts(r, fitted, k_flag_keys, k_leading_fields);
    reflect_attachment_parts(r, parts, k_part_keys, k_leading_fields);
    r.field("red_dot_a_cam", red_dot_a_cam);
    r.field(k_flag_keys[k_red_dot_a], fitted.red_dot_a);
    r.field(k_part_keys[k_red_dot_a], parts.red_dot_a);
    r.field("shoot_origin_none_suppressor", shoot_origin_none_suppressor);
    r.field("shoot_origin_suppressor", shoot_origin_suppressor);
}

}  // namespace warren
