#pragma once
// The spawn inventory's selection and the weapon menu. Inventory buttons call
// SelectItem with their own index; UI_Manager.FireSpawn copies the selected
// template. Weapon buttons call SelectWeapon: the held weapon always
// switches, and the first picks of each new weapon number other than 0 ask
// the advertising glue for a rewarded ad, four at most in all. The switch
// never waits for the ad.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class AdsInitializer;
class WeaponSwitcher;

class InventoryManager : public Component {
    WARREN_COMPONENT(InventoryManager)
public:
    Ref<AdsInitializer> adsSystem;               // asked for a rewarded ad
    std::vector<Ref<GameObject>> spawnObjectsList;  // the spawn inventory's templates, from 0
    Ref<WeaponSwitcher> weaponSys;               // the held-weapon set's switcher
    int32_t currentItem = 0;                     // the selected inventory entry
    int32_t weaponsSelectedCounter = 0;          // rewarded ads requested by picks so far

    // The selected entry; not range-tested here (FireSpawn refuses an index
    // outside the list).
    void SelectItem(int id);
    // Switches the held weapon to `id`, with the ad rule.
    void SelectWeapon(int id);

    // Picks after this many ad requests request no more.
    static constexpr int32_t ad_picks = 4;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    std::vector<int32_t> selectedWeapons;  // weapon numbers that have requested an ad; only grows
    // Faults said once, at load (marked by configuration_warnings) or at run time.
    static constexpr WarnKey fault_switcher{"switcher"};
    static constexpr WarnKey fault_ads{"ads"};
};

}  // namespace warren
