#pragma once
// What a pickup is: the catalogue name of the weapon or attachment it gives
// the player who presses E on it ("scope_b", "old_pistol"). A pickup is an
// object tagged "eq" with a collider and one of these.

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class equipment : public Component {
    WARREN_COMPONENT(equipment)
public:
    std::string ID;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
};

}  // namespace warren
