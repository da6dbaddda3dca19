/*
 * Turns a weapon pick into a switch and, for some picks, a request for a rewarded ad. SelectWeapon
 * switches first, then uses selectedWeapons to tell new numbers from repeats and
 * weaponsSelectedCounter to stop the requests. SelectItem shares none of that state.
 */
#include "game/sandbox/inventory_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/services/weapon_switcher.h"
#include "game/sandbox/ads_initializer.h"

namespace warren {

void InventoryManager::reflect(Reflector& r) {
    r.field("adsSystem", adsSystem);
    r.field("spawnObjectsList", spawnObjectsList);
    r.field("weaponSys", weaponSys);
    r.field("currentItem", currentItem);
    r.field("weaponsSelectedCounter", weaponsSelectedCounter);
    r.state("selectedWeapons", selectedWeapons);
    r.operation("SelectItem", this, &InventoryManager::SelectItem);
    r.operation("SelectWeapon", this, &InventoryManager::SelectWeapon);
}

void InventoryManager::configuration_warnings(std::vector<std::string>& out) const {
    for (size_t i = 0; i < spawnObjectsList.size(); ++i)
        if (!spawnObjectsList[i]) out.push_back(str("spawnObjectsList[", i, "] names no template: spawning it creates nothing"));
    if (!weaponSys) {
        out.push_back("weaponSys is not set: SelectWeapon switches no weapon");
        mark_warned(fault_switcher);
    }
    if (!adsSystem) {
        out.push_back("adsSystem is not set: weapon picks request no advertisement");
        mark_warned(fault_ads);
    }
}

void InventoryManager::SelectItem(int id) { currentItem = id; }

void InventoryManager::SelectWeapon(int id) {
    // Both paths below use this. An unset switcher only warns, so the ad accounting still runs.
    const auto switch_to = [&] {
        if (WeaponSwitcher* w = weaponSys.get()) {
            w->set_weapon(id);  // a number outside its list is the switcher's to refuse
        } else {
            warn_once(fault_switcher, "SelectWeapon(", id, "): weaponSys is not set; no weapon switches");
        }
    };
    // Picks of 1, 1, 2, 3, 4, 5 from a fresh start count 1, 2, 3 and 4; 5 then leaves here,
    // switched but not recorded.
    if (id == 0 || weaponsSelectedCounter >= ad_picks) {
        switch_to();
        return;
    }
    const bool picked_before = std::find(selectedWeapons.begin(), selectedWeapons.end(), id) != selectedWeapons.end();
    switch_to();
    if (picked_before) return;
    // The number is recorded and counted before adsSystem is tested, so a pick without it still
    // uses one of the four.
    selectedWeapons.push_back(id);
    ++weaponsSelectedCounter;
    if (AdsInitializer* ads = adsSystem.get()) {
        ads->LoadRewardedAd();
    } else {
        warn_once(fault_ads, "SelectWeapon(", id, "): adsSystem is not set; no advertisement is requested");
    }
}

}  // namespace warren
