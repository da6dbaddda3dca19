/*
 * Forwards a level menu's operations to the scene's UiSystem, warning once when the page asked for
 * is not available.
 */
#include "engine/ui/menu_links.h"

#include "engine/scene/reflect.h"
#include "engine/ui/ui_system.h"

namespace warren {

void MenuLinks::open_settings() { UiSystem::of(scene()).open_settings(); }

void MenuLinks::open_levels() {
    UiSystem& ui = UiSystem::of(scene());
    // Returning here keeps an empty level list from being opened.
    if (ui.level_choices().empty()) {
        warn_once("no levels", "open_levels: this host offers no other levels");
        return;
    }
    ui.open_levels();
}

void MenuLinks::edit_controls() {
    // UiSystem reports through its result whether the editor opened, so no separate check for a
    // layout is made first.
    if (!UiSystem::of(scene()).edit_controls())
        warn_once("no editor", "edit_controls: the level has no TouchLayout to edit its on-screen controls with");
}

void MenuLinks::reflect(Reflector& r) {
    r.operation("open_settings", this, &MenuLinks::open_settings);
    r.operation("open_levels", this, &MenuLinks::open_levels);
    r.operation("edit_controls", this, &MenuLinks::edit_controls);
}

}  // namespace warren
