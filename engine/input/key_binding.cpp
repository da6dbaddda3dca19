/*
 * Polls one key each frame and, in the frame it goes down, invokes the bindings in list order;
 * with no key set it returns before looking up the input.
 */
#include "engine/input/key_binding.h"

#include "engine/input/input_system.h"

namespace warren {

void KeyBinding::reflect(Reflector& r) {
    r.field("key", key);
    r.field("on_key_down", on_key_down);
}

void KeyBinding::configuration_warnings(std::vector<std::string>& out) const {
    if (key == Key::none && !on_key_down.empty()) out.push_back("key is None: no key calls on_key_down");
}

void KeyBinding::update() {
    if (key == Key::none || !Input::of(*this).get_key_down(key)) return;
    for (const Binding& b : on_key_down) b.invoke();
}

}  // namespace warren
