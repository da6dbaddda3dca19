#pragma once
// Switches between player rigs placed in one level: exactly the selected
// object of `rigs` is active, the others are switched off where they stand
// (each keeps its place for when it comes back). Bind a button to Next or
// Select(n).

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class rig_switch : public Component {
    WARREN_COMPONENT(rig_switch)
public:
    std::vector<Ref<GameObject>> rigs;
    int32_t selected = 0;            // index into rigs
    Ref<GameObject> readout;         // optional: its UIText shows the selected rig's name

    void Select(int index);          // an index outside the list is said and changes nothing
    void Next();                     // the one after the selected, round to the first

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;

private:
    void apply();
    static constexpr WarnKey fault_empty{"empty"};
    static constexpr WarnKey fault_index{"index"};
    static constexpr WarnKey fault_rig{"rig"};
};

}  // namespace warren
