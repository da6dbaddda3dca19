#include "engine/input/touch_control.h"

#include "engine/input/input_system.h"
#include "engine/scene/scene.h"

namespace warren {

void TouchControl::on_enable() { scene().service<InputSystem>().add_control(*this); }

void TouchControl::on_disable() {
    if (InputSystem* s = scene().find_service<InputSystem>()) s->remove_control(*this);
    drop_fingers();
}

}  // namespace warren
