/*
 * Enters menu elements in the scene's UiSystem while they are enabled, and finds from the
 * transform hierarchy which panel holds each. panel() gives one step upward, and shown() repeats
 * it to the top.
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

// The walk ends because a panel's search starts at its parent, so no step returns the same panel.
bool UIElement::shown() const {
    for (const UIElement* e = this; e; e = e->panel())
        if (!e->is_active_and_enabled()) return false;
    return true;
}

void UIElement::on_enable() { UiSystem::of(scene()).add(*this); }
void UIElement::on_disable() { UiSystem::of(scene()).remove(*this); }

void UIElement::reflect_rect(Reflector& r) {
    r.field("left", left);
    r.field("bottom", bottom);
    r.field("width", width);
    r.field("height", height);
}

void UIElement::configuration_warnings(std::vector<std::string>& out) const {
    // Finiteness is tested first because a NaN compares false with 0 and would slip past the
    // negative check.
    if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(width) || !std::isfinite(height))
        out.push_back("left, bottom, width and height must be numbers; it is not drawn");
    else if (width < 0 || height < 0)
        out.push_back(str("width and height must not be negative (", width, " x ", height, "); it is placed as if they were 0"));
}

}  // namespace warren
