/*
 * Supplies the rifle's side of the shared firearm code: the rules that firearm reads through
 * rules(), the table that fit_by_rows searches, and the step that turns fitted flags into visible
 * objects. Control comes in through fit when a part is picked and through init_weapon when the
 * rifle starts, and both reach change_equipment. The flags in fitted are the source from which
 * change_equipment works out scope, the shown parts and the muzzle point, so code that changes a
 * flag must call it afterwards. Part indexes follow the catalogue order of attachment_set.h.
 */
#include "game/weapons/assault57.h"

namespace warren {

namespace {

using enum when;
// Rows apply in order, none while reloading; "loaded" is at least one round.
constexpr state_row k_rows[] = {
    // aim  fire  walking running loaded  code  "weapon_speed"
    {yes, no, any, any, any, 4, speed_rule::unchanged},          // aiming
    {no, no, any, any, any, 0, speed_rule::unchanged},           // idle
    {no, any, yes, any, any, 2, speed_rule::walk_or_side},       // walking
    {yes, any, yes, any, any, 6, speed_rule::walk},              // walking while aiming
    {any, any, any, yes, any, 8, speed_rule::unchanged},         // running
    {yes, yes, any, no, yes, 7, speed_rule::unchanged},          // firing while aiming
    {no, yes, any, no, yes, 1, speed_rule::unchanged},           // firing from the hip
};

// With no put-away code, turn_off_weapon leaves the "assault57" integer at its last value and just
// hides the parts.
constexpr firearm_rules k_rules{
    .code_parameter = "assault57",
    .bolt_step = 0.1f,
    .init_sets_code = true,
    .rows = k_rows,
    .reload_empty_code = 3,
    .reload_unempty_code = 5,
    .reload_empty_time = 1.79968f,
    .reload_unempty_time = 1.2581f,
    .put_away_code = std::nullopt,
    .sight_waits_for_reload = true,
};

// The rifle's own second suppressor.
constexpr const char* k_suppressor_b = "suppressor_mac10";
// The second suppressor's flag is looked up as "suppressor_mac10_bool"; changing the suffix or
// that name would part the flags from the keys in level files.
const attachment_keys k_flag_keys("_bool", k_suppressor_b);
const attachment_keys k_part_keys("", k_suppressor_b);

// The attachment rows. A lamp or laser pushes off one other; sights and
// suppressors drop their whole group in catalogue order.
constexpr size_t k_lamp_a[] = {attachment_part("lamp_a")};
// The rivals form two separate pairs, lamp_a with lamp_laser_b and laser_a with lamp_laser_a, so
// lamp_a and laser_a can be fitted together.
constexpr size_t k_lamp_laser_a[] = {attachment_part("lamp_laser_a")};
constexpr size_t k_lamp_laser_b[] = {attachment_part("lamp_laser_b")};
constexpr size_t k_laser_a[] = {attachment_part("laser_a")};
constexpr size_t k_optics[] = {attachment_part("red_dot_a"), attachment_part("red_dot_b"), attachment_part("red_dot_c"),
                               attachment_part("red_dot_d"), attachment_part("red_dot_e"), attachment_part("scope_a"),
                               attachment_part("scope_b"),   attachment_part("scope_c")};
constexpr size_t k_suppressors[] = {attachment_part("suppressor_a"), attachment_part("suppressor_c"),
                                    attachment_part("suppressor_d")};

constexpr bool assault57::*k_sight_rail = &assault57::Equipment_holder_a_bool;
// Lamps and lasers share this rail: the first four rows below raise it.
constexpr bool assault57::*k_lamp_rail = &assault57::Equipment_holder_b_bool;

// The first row that picks the part decides. Picking scope_b while red_dot_a is fitted drops
// red_dot_a, sets scope_b and raises the sight rail; picking scope_b a second time drops the old
// scope_b and sets the flag again.
constexpr attachment_row<assault57> k_attachment_rows[] = {
    // picks          drops           fitted first  mount
    {k_lamp_a, k_lamp_laser_b, true, k_lamp_rail},
    {k_lamp_laser_b, k_lamp_a, true, k_lamp_rail},
    {k_laser_a, k_lamp_laser_a, true, k_lamp_rail},
    {k_lamp_laser_a, k_laser_a, true, k_lamp_rail},
    {k_optics, k_optics, false, k_sight_rail},
    {k_suppressors, k_suppressors, false, nullptr},
};

}  // namespace

// The table points into this object's own flags and camera places, so later changes to them are
// seen without rebuilding it. A member-wise copy would go on reading the fields of the object it
// was copied from.
assault57::assault57()
    : sights_{{{&fitted.red_dot_a, &red_dot_a_cam}, {&fitted.red_dot_b, &red_dot_b_cam}, {&fitted.red_dot_c, &red_dot_c_cam},
               {&fitted.red_dot_d, &red_dot_d_cam}, {&fitted.red_dot_e, &red_dot_e_cam}, {&fitted.scope_a, &scope_a_cam},
               {&fitted.scope_b, &scope_b_cam}, {&fitted.scope_c, &scope_c_cam}}} {}

const firearm_rules& assault57::rules() const { return k_rules; }

namespace {

using parts_of = attachment_set<Ref<GameObject>>;
using flags_of = attachment_set<bool>;

// An unset object is skipped, so a level may leave out part objects, rails and extras.
void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->set_active(on);
}

// Both tests rest on catalogue positions: red_dot_a is 4 and scope_c is 11. Inserting or moving a
// part in the catalogue means correcting these bounds.
bool is_sight(size_t part) { return part >= 4 && part <= 11; }  // red_dot_a .. scope_c
// laser_a, at index 3, is not counted here; its rail flag is raised by its attachment row.
bool is_lamp(size_t part) { return part <= 2; }                 // lamp_a, lamp_laser_a, lamp_laser_b

}  // namespace

// Matches by member instead of by number, so a reordered catalogue does not disturb it. The index
// must be below k_attachment_count, as the array access is unchecked.
Ref<GameObject>* assault57::extra_object(size_t part) {
    const auto m = parts_of::members();
    const auto& which = m[part];
    if (which == &parts_of::red_dot_c) return &red_dot_c_cam_obj;
    if (which == &parts_of::red_dot_e) return &red_dot_e_cam_obj;
    if (which == &parts_of::scope_a) return &scope_a_cam_obj;
    if (which == &parts_of::scope_b) return &scope_b_cam_obj;
    if (which == &parts_of::scope_c) return &scope_c_cam_obj;
    return nullptr;
}

// Reads the flags, not the part objects, so the muzzle point, sound and recoil follow a fitted
// suppressor even when its object is unset.
bool assault57::suppressor_fitted() const {
    return fitted.suppressor_a || fitted.suppressor_b || fitted.suppressor_c || fitted.suppressor_d;
}

void assault57::change_equipment() {
    const auto part = parts_of::members();
    const auto flag = flags_of::members();
    // Cleared first and set again only by a fitted sight, so the plain aim place returns once the
    // last sight is gone.
    scope = false;
    show(Equipment_holder_a, false);
    show(Equipment_holder_b, false);
    for (const auto p : part) show(parts.*p, false);

    for (size_t i = 0; i < k_attachment_count; ++i) {
        if (!(fitted.*flag[i])) continue;
        if (is_sight(i)) Equipment_holder_a_bool = true;
        if (is_lamp(i)) Equipment_holder_b_bool = true;
    }
    // Tested apart from the loop, because a rail flag may also come from the level or from a row's
    // mount.
    if (Equipment_holder_a_bool) show(Equipment_holder_a, true);
    if (Equipment_holder_b_bool) show(Equipment_holder_b, true);

    for (size_t i = 0; i < k_attachment_count; ++i) {
        if (!(fitted.*flag[i])) continue;
        if (Ref<GameObject>* extra = extra_object(i)) show(*extra, true);
        show(parts.*part[i], true);
        // A sight sets scope and nothing clears it again: the suppressors
        // come after the sights, and a suppressed scope is still a scope.
        if (is_sight(i)) scope = true;
    }
    place_muzzle(shoot_origin_none_suppressor, shoot_origin_suppressor);
}

// The weapon type is spelled out because the row array converts to a span only when the template
// argument is not being deduced from it.
bool assault57::fit(std::string_view part, dropped_parts& dropped) {
    return fit_by_rows<assault57>(*this, k_attachment_rows, part, dropped);
}

// Leaves the flags alone, so the next change_equipment brings the same parts back.
void assault57::hide_parts() {
    for (const auto p : parts_of::members()) show(parts.*p, false);
    show(Equipment_holder_a, false);
    show(Equipment_holder_b, false);
    for (Ref<GameObject>* extra : {&red_dot_c_cam_obj, &red_dot_e_cam_obj, &scope_a_cam_obj, &scope_b_cam_obj, &scope_c_cam_obj})
        show(*extra, false);
}

void assault57::reflect_attachments(Reflector& r) {
    r.field("red_dot_a_cam", red_dot_a_cam);
    r.field("red_dot_b_cam", red_dot_b_cam);
    r.field("red_dot_c_cam", red_dot_c_cam);
    r.field("red_dot_c_cam_obj", red_dot_c_cam_obj);
    r.field("red_dot_d_cam", red_dot_d_cam);
    r.field("red_dot_e_cam", red_dot_e_cam);
    r.field("red_dot_e_cam_obj", red_dot_e_cam_obj);
    r.field("scope_a_cam", scope_a_cam);
    r.field("scope_a_cam_obj", scope_a_cam_obj);
    r.field("scope_b_cam", scope_b_cam);
    r.field("scope_b_cam_obj", scope_b_cam_obj);
    r.field("scope_c_cam", scope_c_cam);
    r.field("scope_c_cam_obj", scope_c_cam_obj);
    reflect_attachment_set(r, fitted, k_flag_keys);
    r.field("Equipment_holder_a", Equipment_holder_a);
    r.field("Equipment_holder_b", Equipment_holder_b);
    reflect_attachment_set(r, parts, k_part_keys);
    r.field("shoot_origin_none_suppressor", shoot_origin_none_suppressor);
    r.field("shoot_origin_suppressor", shoot_origin_suppressor);
    // Declared as state, unlike the rail flags, since change_equipment computes it afresh.
    r.state("scope", scope);
    r.field("Equipment_holder_a_bool", Equipment_holder_a_bool);
    r.field("Equipment_holder_b_bool", Equipment_holder_b_bool);
}

}  // namespace warren
