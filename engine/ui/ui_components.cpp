/*
 * Enters the six menu component types in the given registry; a new one needs its header included
 * here and an add line of its own.
 */
#include "engine/ui/ui_components.h"

#include "engine/scene/registry.h"
#include "engine/ui/menu_links.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_cursor.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "engine/ui/ui_text.h"

namespace warren {

void register_ui_components(ComponentRegistry& registry) {
    registry.add<UIPanel>();
    registry.add<UIButton>();
    registry.add<UISlider>();
    registry.add<UIText>();
    registry.add<UICursor>();
    registry.add<MenuLinks>();
}

}  // namespace warren
