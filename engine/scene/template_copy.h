#pragma once
// Places a copy of a template under its own object when it wakes, so that a
// level can set down things its libraries define (a crate, a door with its
// pieces) with one small object each:
//
//   {"name": "Crate A", "position": [3, 0, 2], "components": [{"type": "TemplateCopy", "original": "#WoodCrate"}]}
//
// The copy sits at this object's pose (its own local scale kept) and is its
// only child from this component; references inside the template point to
// the copy's own objects, as in every copy.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class TemplateCopy : public Component {
    WARREN_COMPONENT(TemplateCopy)
public:
    Ref<GameObject> original;  // a template, "#Name" in a level

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;

    // The copy made, none before this wakes or once it is destroyed.
    GameObject* copy() const { return copy_.get(); }

private:
    Ref<GameObject> copy_;
};

}  // namespace warren
