/*
 * Ties a menu element to its place in the hierarchy and to the scene's UiSystem: panel() climbs
 * the parents, shown() follows panel() upwards, and enabling or disabling adds or removes the
 * element.
 */
#include "engine/ui/ui_element.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_system.h"

namespace warren {

UIPanel* UIElement::panel() const {
    const Transform* t = &transform();
    // A panel's own panel is the one above its object; a widget's may share its object.
    if (dynamic_cast<const UIPanel*>(this)) t = t->parent();
    for (; t; t = t->parent())
        if (UIPanel* p = t->game_object().get_component<UIPanel>()) return p;
    return nullptr;
}

bool UIElement::shown() const {
    // A panel inside a hidden panel is hidden too, since each turn of the loop checks one level
    // further out.
    for (const UIElement* e = this; e; e = e->panel())
        if (!e->is_active_and_enabled()) return false;
    return true;
}

void UIElement::on_enable() { UiSystem::of(scene()).add(*this); }
void UIElement::on_disable() { UiSystem::of(scene()).remove(*this); }

void UIElement::reflect_rect(Reflector& r) {
    r.field("left", left);
    r.field("bottom", bottom);
    r.field("width", width).at_least(0).why("it is placed as if it were 0");
    r.field("height", height).at_least(0).why("it is placed as if it were 0");
}

}  // namespace warren
