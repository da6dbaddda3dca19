/*
 * A component that registers its two operations by name through reflect and logs each call as text
 * in the order it came, plus a helper that fills in a Binding aimed at a target object's component
 * and operation.
 */
#pragma once
// A target for the menus' bindings in tests: counts and records its calls.

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren::test {

class Counter : public Component {
    WARREN_COMPONENT(Counter)
public:
    int presses = 0;
    int total = 0;
    std::vector<std::string> calls;
    void Pressed() {
        ++presses;
        calls.push_back("Pressed");
    }
    void Add(int n) {
        total += n;
        calls.push_back("Add " + std::to_string(n));
    }
    void reflect(Reflector& r) override {
        r.operation("Pressed", this, &Counter::Pressed);
        r.operation("Add", this, &Counter::Add);
    }
};

inline Binding bind(GameObject& target, const char* component, const char* operation, int arg = 0) {
    Binding b;
    b.target = Ref<GameObject>(target);
    b.component = component;
    b.operation = operation;
    // An arg of 0 adds no entry to args, so a binding to "Add" made with 0 carries no argument at
    // all, not the integer 0.
    if (arg) {
        b.args.resize(1);
        b.args[0].kind = ArgKind::integer;
        b.args[0].i = arg;
    }
    return b;
}

}  // namespace warren::test
