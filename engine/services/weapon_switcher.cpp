/*
 * Switches a list of objects so that the chosen one is active and the others are not. Both start()
 * and outside callers go through set_weapon, which checks the request in full before it touches an
 * object; current_ therefore changes only after a switch has been made.
 */
#include "engine/services/weapon_switcher.h"

#include "engine/core/log.h"
#include "engine/scene/reflect.h"

namespace warren {

void WeaponSwitcher::set_weapon(int id) {
    const int count = static_cast<int>(weapons.size());
    if (id < 0 || id >= count) {
        Log::warning(str(game_object().path(), ": WeaponSwitcher.set_weapon(", id, "): no weapon of that number (the list has ",
                         count, count == 1 ? " entry" : " entries", count > 0 ? str(", 0..", count - 1) : std::string(),
                         "); nothing changes"));
        return;
    }
    // Resolved before the loop, so an entry whose object is gone leaves the present weapon out.
    GameObject* wanted = weapons[static_cast<size_t>(id)].get();
    if (!wanted) {
        Log::warning(str(game_object().path(), ": WeaponSwitcher.set_weapon(", id, "): entry ", id,
                         " names no object (empty, or destroyed); nothing changes"));
        return;
    }
    // Every other one away first, so two weapons are never out together.
    for (const Ref<GameObject>& w : weapons)
        if (GameObject* o = w.get(); o && o != wanted) o->set_active(false);
    // An object listed under two numbers is passed over at both, so it is not switched off and on
    // again.
    wanted->set_active(true);
    current_ = id;
}

void WeaponSwitcher::start() {
    if (start_weapon >= 0) set_weapon(start_weapon);
}

void WeaponSwitcher::reflect(Reflector& r) {
    r.field("weapons", weapons);
    r.field("start_weapon", start_weapon);
    r.state("current_weapon", current_);
    r.operation("set_weapon", this, &WeaponSwitcher::set_weapon);
}

void WeaponSwitcher::configuration_warnings(std::vector<std::string>& out) const {
    for (size_t i = 0; i < weapons.size(); ++i)
        if (!weapons[i]) out.push_back(str("WeaponSwitcher: weapons[", i, "] names no object; set_weapon(", i, ") will do nothing"));
    // The cast keeps the comparison signed; against an unsigned size, -1 would count as huge and
    // be reported.
    if (start_weapon < -1 || start_weapon >= static_cast<int32_t>(weapons.size()))
        out.push_back(str("WeaponSwitcher: start_weapon ", start_weapon, " is not -1 or a number of the list (0..",
                          static_cast<int>(weapons.size()) - 1, ")"));
}

}  // namespace warren
