#pragma once
// The surfaces that hits answer, in one table (k_surfaces below). For each
// tag it says, for each source of a hit (a shot, the axe's blade, the debug
// probe, a fireball), which impact effect the source asks the effect pools
// for and which operation it calls on the object it hit. A tag outside the
// table gets no answer from any source. The last column says whether a shot
// leaves a bullet hole there.
//
// How a source calls its operation (its damage, whether it pushes the body
// first, what it needs the object to carry) is the source's own rule,
// written beside it; a new surface is one row here.
//
// The table is plain data, read by the destructible world's fireballs as
// well: it names operations, it does not call them, so reading it ties no
// subsystem to another.

#include <cstdint>
#include <string_view>

#include "engine/core/math.h"
#include "engine/scene/game_object.h"  // k_untagged

namespace warren {

class recyle_inst;

// The impact effect of a surface: one request of the effect pools each.
enum class impact_effect : uint8_t { none, stone, dirt, wood, metall, glass, blood };

// What hits a surface.
enum class hit_source : uint8_t {
    shot,      // a bullet resolved by the shot queue
    blade,     // the fire axe's blade
    probe,     // the debug probe, which only shows the effect
    fireball,  // a petrol can's fireball
};

// The operation a source calls on the object it hit, by the receiver's name for it.
enum class hit_operation : uint8_t {
    none,
    take_dmg,        // bunny_receive_dmg.take_dmg
    Burn_me,         // bunny_receive_dmg.Burn_me (the fire then deals its take_dmg)
    explosion_on,    // petrol_can.explosion_on
    push,            // an explosion force on the body hit
    Receive_DMG,     // destory_simple.Receive_DMG, the prop's damage entry point
    current_health,  // destory_simple.current_health lowered directly, Destroyy below 0
    Destroyy,        // destory_simple.Destroyy
};

// One source's answer to one surface.
struct surface_answer {
    impact_effect effect = impact_effect::none;
    hit_operation operation = hit_operation::none;
    bool effect_after = false;  // the effect is asked for after the operation, not before
};

struct surface_row {
    const char* tag;
    surface_answer shot, blade, probe, fireball;
    bool holes = false;  // a shot leaves a bullet hole on it (bullet_holes.h)

    constexpr const surface_answer& of(hit_source s) const {
        switch (s) {
            case hit_source::shot: return shot;
            case hit_source::blade: return blade;
            case hit_source::probe: return probe;
            case hit_source::fireball: break;
        }
        return fireball;
    }
};

namespace surface_rows {
using enum impact_effect;
using op = hit_operation;
inline constexpr surface_answer nothing{};
inline constexpr surface_row k_rows[] = {
    // tag       shot                           blade                            probe     fireball                  holes
    {"body",     {blood, op::take_dmg, true},   {blood, op::take_dmg, true},     {blood},  {none, op::Burn_me},      false},
    {"petrol",   {metall, op::explosion_on},    {metall, op::explosion_on},      {metall}, {none, op::explosion_on}, true},
    {"metall",   {metall, op::push},            {metall, op::push},              {metall}, nothing,                  true},
    {"stone",    {stone},                       {stone},                         {stone},  nothing,                  true},
    {k_untagged, {stone},                       nothing,                         {stone},  nothing,                  true},
    {"dirt",     {dirt},                        {dirt},                          {dirt},   nothing,                  true},
    {"wood",     {wood, op::Receive_DMG},       {wood, op::current_health},      {wood},   {none, op::Receive_DMG},  true},
    {"glass",    nothing,                       nothing,                         {glass},  {none, op::Destroyy},     false},
};
}  // namespace surface_rows

inline constexpr const auto& k_surfaces = surface_rows::k_rows;

// The row of `tag` (exact, case-sensitive), or nullptr.
constexpr const surface_row* find_surface(std::string_view tag) {
    for (const surface_row& row : k_surfaces)
        if (tag == row.tag) return &row;
    return nullptr;
}
// What `source` does to a surface tagged `tag`: nothing for a tag outside the table.
constexpr const surface_answer& surface_answer_for(std::string_view tag, hit_source source) {
    const surface_row* row = find_surface(tag);
    return row ? row->of(source) : surface_rows::nothing;
}

// Asks `pools` for `effect` at `position`, facing along `direction`; none asks nothing.
void request_effect(recyle_inst& pools, impact_effect effect, const Vector3& position, const Vector3& direction);

}  // namespace warren
