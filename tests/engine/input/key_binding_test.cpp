// KeyBinding: a key going down calls the bindings once per press.

#include <gtest/gtest.h>

#include "engine/input/input_system.h"
#include "engine/input/key_binding.h"
#include "engine/scene/scene.h"

namespace warren {
namespace {

// Drives a KeyBinding with pushed key events and counts what it calls. The binding finds Counter
// by component name and add by the operation name that reflect registers, then passes its integer
// argument.
class Counter : public Component {
    WARREN_COMPONENT(Counter)
public:
    int calls = 0, total = 0;
    void add(int n) {
        ++calls;
        total += n;
    }
    void reflect(Reflector& r) override { r.operation("add", this, &Counter::add); }
};

TEST(KeyBinding, CallsItsBindingsInTheFrameTheKeyGoesDown) {
    Scene scene;
    GameObject& o = scene.create_object("Door");
    Counter& counter = o.add_component<Counter>();
    auto& kb = o.add_component<KeyBinding>();
    kb.key = Key::n;
    Binding b;
    b.target = Ref<GameObject>(o);
    b.component = "Counter";
    b.operation = "add";
    b.args.resize(1);
    b.args[0].kind = ArgKind::integer;
    b.args[0].i = 7;
    // The same binding listed twice must run twice, so a press adds 2 calls. Two presses make 4
    // calls of 7, the 28 checked at the end.
    kb.on_key_down = {b, b};
    InputSystem& input = scene.service<InputSystem>();
    struct Step { Key key; bool down; int calls; };
    // Held: once. Another key: nothing. Pressed again: once more.
    for (const Step s : {Step{Key::n, true, 2}, Step{Key::none, false, 2}, Step{Key::m, true, 2}, Step{Key::n, false, 2},
                         Step{Key::n, true, 4}}) {
        // Key::none marks a step that pushes no event, so N stays held from the step before.
        if (s.key != Key::none) input.push_key(s.key, s.down);
        scene.frame(0.02f);
        EXPECT_EQ(counter.calls, s.calls);
    }
    EXPECT_EQ(counter.total, 28);
}

}  // namespace
}  // namespace warren
