/*
 * Opens and closes a panel through its object's active flag, and holds the UiSystem's free cursor
 * while a free_cursor panel is enabled.
 */
#include "engine/ui/ui_panel.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "engine/ui/ui_system.h"

namespace warren {

void UIPanel::show() { game_object().set_active(true); }
void UIPanel::hide() { game_object().set_active(false); }
// The object's own flag, not its state in the hierarchy: under an inactive parent it still flips.
void UIPanel::toggle() { game_object().set_active(!game_object().active_self()); }

void UIPanel::on_enable() {
    UIElement::on_enable();
    if (free_cursor && !holds_cursor_) {
        holds_cursor_ = true;
        UiSystem::of(scene()).hold_free_cursor();
    }
}

void UIPanel::on_disable() {
    // Tests the hold and not free_cursor, which may have changed since on_enable, so each hold is
    // released once.
    if (holds_cursor_) {
        holds_cursor_ = false;
        UiSystem::of(scene()).release_free_cursor();
    }
    UIElement::on_disable();
}

void UIPanel::reflect(Reflector& r) {
    r.field("title", title);
    reflect_rect(r);
    r.field("background", background);
    r.field("background_color", background_color);
    r.field("background_alpha", background_alpha);
    r.field("columns", columns).rule(k_columns_rule);
    r.field("free_cursor", free_cursor);
    r.operation("show", this, &UIPanel::show);
    r.operation("hide", this, &UIPanel::hide);
    r.operation("toggle", this, &UIPanel::toggle);
}

}  // namespace warren
