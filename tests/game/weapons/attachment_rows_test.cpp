// Each firearm fits a picked attachment part by its own table: every pick of
// every row of the rifle and the pistol, from a weapon with every part of the
// row's exchange already fitted and from a bare one, gives the flags set
// afterwards, the parts taken off (in the order the bearer lays them down)
// and the part objects shown. A name without a row changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_components.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/weapons/assault57.h"
#include "game/weapons/axe.h"
#include "game/weapons/old_pistol.h"

using namespace warren;

namespace {

using S = std::vector<std::string>;

S sorted(S v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct Armoury {
    Scene scene;
    assault57* rifle = nullptr;
    old_pistol* pistol = nullptr;
    axe* blade = nullptr;

    Armoury() {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        Scene::BuildScope build(scene);
        GameObject& r = scene.create_object("Rifle");
        rifle = &r.add_component<assault57>();
        GameObject& p = scene.create_object("Pistol");
        pistol = &p.add_component<old_pistol>();
        blade = &scene.create_object("Axe").add_component<axe>();
        // A part object for every part on both guns, and a muzzle point.
        const auto members = attachment_set<Ref<GameObject>>::members();
        for (size_t i = 0; i < k_attachment_count; ++i)
            rifle->parts.*members[i] = Ref<GameObject>(&scene.create_object(k_attachment_names[i], &r));
        for (const char* part : {"lamp_laser_a", "lamp_laser_b", "laser_a", "red_dot_a", "suppressor_a", "suppressor_c",
                                 "suppressor_d"})
            pistol->parts.*members[*find_attachment_part(part)] = Ref<GameObject>(&scene.create_object(part, &p));
        rifle->Shoot_start_point = Ref<GameObject>(&scene.create_object("Muzzle", &r));
        pistol->Shoot_start_point = Ref<GameObject>(&scene.create_object("Muzzle", &p));
    }
};

enum class Gun { rifle, pistol };

// The flags and mounts true on a gun, and the part objects it shows.
S flags_of(const Armoury& a, Gun g) {
    const attachment_set<bool>& f = g == Gun::rifle ? a.rifle->fitted : a.pistol->fitted;
    S out;
    const auto members = attachment_set<bool>::members();
    for (size_t i = 0; i < k_attachment_count; ++i)
        if (f.*members[i]) out.push_back(k_attachment_names[i]);
    if (g == Gun::rifle && a.rifle->Equipment_holder_a_bool) out.push_back("Equipment_holder_a");
    if (g == Gun::rifle && a.rifle->Equipment_holder_b_bool) out.push_back("Equipment_holder_b");
    return out;
}
S shown_of(const Armoury& a, Gun g) {
    const attachment_set<Ref<GameObject>>& parts = g == Gun::rifle ? a.rifle->parts : a.pistol->parts;
    S out;
    const auto members = attachment_set<Ref<GameObject>>::members();
    for (size_t i = 0; i < k_attachment_count; ++i)
        if (parts.*members[i] && (parts.*members[i])->active_self()) out.push_back(k_attachment_names[i]);
    return out;
}
void fit_flags(Armoury& a, Gun g, const S& parts) {
    attachment_set<bool>& f = g == Gun::rifle ? a.rifle->fitted : a.pistol->fitted;
    const auto members = attachment_set<bool>::members();
    for (const std::string& p : parts) {
        if (p == "Equipment_holder_a") a.rifle->Equipment_holder_a_bool = true;
        else if (p == "Equipment_holder_b") a.rifle->Equipment_holder_b_bool = true;
        else f.*members[*find_attachment_part(p)] = true;
    }
}

struct Row {
    Gun gun;
    S picks;   // the names the row takes
    S fitted;  // every part the row exchanges, fitted beforehand
    // From `fitted`, for a pick: the parts taken off in order, and the parts
    // fitted afterwards.
    S (*drops)(const std::string& pick);
    S (*kept)(const std::string& pick);
    const char* mount;  // the mount the row raises, or none
};

const S k_lamps{"lamp_a", "lamp_laser_a", "lamp_laser_b", "laser_a"};
const S k_optics{"red_dot_a", "red_dot_b", "red_dot_c", "red_dot_d", "red_dot_e", "scope_a", "scope_b", "scope_c"};
const S k_suppressors{"suppressor_a", "suppressor_c", "suppressor_d"};
const S k_lasers{"laser_a", "lamp_laser_a", "lamp_laser_b"};

// The one rival each lamp or laser pushes off the rifle's lamp rail.
std::string rival(const std::string& pick) {
    if (pick == "lamp_a") return "lamp_laser_b";
    if (pick == "lamp_laser_b") return "lamp_a";
    if (pick == "laser_a") return "lamp_laser_a";
    return "laser_a";
}
S rest(const S& all, const S& off) {
    S out;
    for (const std::string& p : all)
        if (std::find(off.begin(), off.end(), p) == off.end()) out.push_back(p);
    return out;
}

TEST(AttachmentRows, EveryPickOfEveryRowOfBothGuns) {
    const Row rows[] = {
        // The lamp rail: the rival drops, the same lamp is used up, the other two stay.
        {Gun::rifle, k_lamps, k_lamps, [](const std::string& p) { return S{rival(p)}; },
         [](const std::string& p) { return rest(k_lamps, {rival(p)}); }, "Equipment_holder_b"},
        // Sights and suppressors drop their whole group, the same part too.
        {Gun::rifle, k_optics, k_optics, [](const std::string&) { return k_optics; },
         [](const std::string&) { return S{}; }, "Equipment_holder_a"},
        {Gun::rifle, k_suppressors, k_suppressors, [](const std::string&) { return k_suppressors; },
         [](const std::string&) { return S{}; }, nullptr},
        {Gun::pistol, k_lasers, k_lasers, [](const std::string&) { return k_lasers; },
         [](const std::string&) { return S{}; }, nullptr},
        {Gun::pistol, {"red_dot_a"}, {"red_dot_a"}, [](const std::string&) { return S{"red_dot_a"}; },
         [](const std::string&) { return S{}; }, nullptr},
        {Gun::pistol, k_suppressors, k_suppressors, [](const std::string&) { return k_suppressors; },
         [](const std::string&) { return S{}; }, nullptr},
    };
    for (const Row& row : rows) {
        for (const std::string& pick : row.picks) {
            for (const bool full : {true, false}) {
                SCOPED_TRACE((row.gun == Gun::rifle ? "rifle picks " : "pistol picks ") + pick +
                             (full ? " with its exchange fitted" : " bare"));
                Armoury a;
                if (full) fit_flags(a, row.gun, row.fitted);
                firearm& gun = row.gun == Gun::rifle ? static_cast<firearm&>(*a.rifle) : *a.pistol;
                dropped_parts dropped;
                ASSERT_TRUE(static_cast<held_weapon&>(gun).fit(pick, dropped));
                S off;
                for (size_t p : dropped.parts()) off.push_back(k_attachment_names[p]);
                S expect_off = full ? row.drops(pick) : S{};
                S after = full ? row.kept(pick) : S{};
                // What the row keeps is the part picked (used up where it was fitted) and the mount.
                if (std::find(after.begin(), after.end(), pick) == after.end()) after.push_back(pick);
                EXPECT_EQ(off, expect_off);
                const S shown = sorted(after);
                if (row.mount) after.push_back(row.mount);
                EXPECT_EQ(sorted(flags_of(a, row.gun)), sorted(after));
                EXPECT_EQ(sorted(shown_of(a, row.gun)), shown) << "the gun shows what is fitted";
            }
        }
    }
}

TEST(AttachmentRows, ANameWithoutARowChangesNothing) {
    const struct {
        Gun gun;
        const char* pick;
    } cases[] = {
        {Gun::rifle, "suppressor_b"},  {Gun::rifle, "Scope_B"},     {Gun::rifle, "Assault57"},
        {Gun::pistol, "lamp_a"},       {Gun::pistol, "red_dot_b"},  {Gun::pistol, "red_dot_e"},
        {Gun::pistol, "scope_a"},      {Gun::pistol, "scope_c"},    {Gun::pistol, "suppressor_b"},
        {Gun::pistol, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        Armoury a;
        fit_flags(a, c.gun, {"laser_a", "suppressor_c"});
        const S before = flags_of(a, c.gun);
        held_weapon& gun = c.gun == Gun::rifle ? static_cast<held_weapon&>(*a.rifle) : *a.pistol;
        dropped_parts dropped;
        EXPECT_FALSE(gun.fit(c.pick, dropped));
        EXPECT_TRUE(dropped.parts().empty());
        EXPECT_EQ(flags_of(a, c.gun), before);
    }
    Armoury a;
    for (const char* name : k_attachment_names) {
        dropped_parts dropped;
        EXPECT_FALSE(static_cast<held_weapon&>(*a.blade).fit(name, dropped)) << "the axe takes no " << name;
    }
}

}  // namespace
