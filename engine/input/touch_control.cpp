/*
 * Lists a control with the scene's InputSystem while it is enabled, and reports it suspended when
 * some other control is the exclusive one.
 */
#include "engine/input/touch_control.h"

#include "engine/input/input_system.h"
#include "engine/scene/scene.h"

namespace warren {

void TouchControl::on_enable() { scene().service<InputSystem>().add_control(*this); }

bool TouchControl::suspended() const {
    const InputSystem* s = scene().find_service<InputSystem>();
    const TouchControl* owner = s ? s->exclusive_control() : nullptr;
    // With no exclusive control nobody is suspended, and the exclusive control itself never is.
    return owner && owner != this;
}

void TouchControl::on_disable() {
    if (InputSystem* s = scene().find_service<InputSystem>()) s->remove_control(*this);
    drop_fingers();
}

}  // namespace warren
