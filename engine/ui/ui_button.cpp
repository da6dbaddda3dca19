/*
 * Carries out a button's press: click() drops it while the button is not interactable, unavailable
 * or not shown, and else counts it and runs the bindings.
 */
#include "engine/ui/ui_button.h"

#include "engine/input/input_system.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

bool UIButton::unavailable() const {
    if (!needs_keyboard) return false;
    const InputSystem* s = scene().find_service<InputSystem>();
    // Without an input system the button counts as available.
    return s && s->touch_device();
}

void UIButton::click() {
    if (!interactable || unavailable() || !shown()) return;
    ++clicks_;
    // By index: a binding may reach back into this button.
    for (size_t i = 0; i < on_click.size(); ++i) {
        // Copied, so the call survives a binding that changes on_click.
        const Binding b = on_click[i];
        b.invoke();
    }
}

void UIButton::reflect(Reflector& r) {
    r.field("label", label);
    reflect_rect(r);
    r.field("on_click", on_click);
    r.field("interactable", interactable);
    r.field("needs_keyboard", needs_keyboard);
    r.state("clicks", clicks_);
    r.operation("click", this, &UIButton::click).invokes("on_click");
}

}  // namespace warren
