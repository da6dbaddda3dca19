/*
 * Keeps a drawing registered with the scene's UiSystem while enabled; disabling tolerates a
 * missing UiSystem.
 */
#include "engine/ui/hud_drawing.h"

#include "engine/ui/ui_system.h"

namespace warren {

void HudDrawing::on_enable() { UiSystem::of(scene()).add(*this); }

void HudDrawing::on_disable() {
    if (auto* ui = scene().find_service<UiSystem>()) ui->remove(*this);
}

}  // namespace warren
