#pragma once
// The weapon switcher of a held-weapon set: a list of weapon objects of
// which one at a time is active. set_weapon(id) (an operation, so bindings
// and other components' calls reach it by name) makes entry `id` the only
// active one; a number outside the list, or an entry left empty, changes
// nothing and is named in one warning. The switcher changes only the objects'
// own active flags: what a weapon does when it is put away or taken out is
// its own components' on_disable / on_enable.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class WeaponSwitcher : public Component {
    WARREN_COMPONENT(WeaponSwitcher)
public:
    std::vector<Ref<GameObject>> weapons;
    // Taken out when the switcher starts; -1 leaves the weapons as the level has them.
    int32_t start_weapon = -1;

    void set_weapon(int id);
    // The entry last made active by set_weapon, -1 before the first.
    int32_t current_weapon() const { return current_; }

    void start() override;
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    int32_t current_ = -1;
};

}  // namespace warren
