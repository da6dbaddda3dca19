#pragma once
// Calls its bindings in the frame a key goes down: a level's way of letting
// a person set something off from the keyboard (break a door, open a gate).
//
//   {"type": "KeyBinding", "key": "N", "on_key_down": [{"target": "@/Door", "call": "destroy_object.Destroy_object"}]}

#include <string>
#include <vector>

#include "engine/input/keys.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class KeyBinding : public Component {
    WARREN_COMPONENT(KeyBinding)
public:
    Key key = Key::none;
    std::vector<Binding> on_key_down;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;
};

}  // namespace warren
