#pragma once
// A level's own menu reaching the engine's: bind a menu button to
// MenuLinks.open_settings (the player's settings), MenuLinks.open_levels (the
// host's list of levels) or MenuLinks.edit_controls (the layout editor of the
// on-screen controls). The pages open over the running game, which goes on
// behind them, as the level's menu does; Back returns to the level's menu.
// Without levels to offer, or without a layout editor in the level, the
// button's press says so once and does nothing.

#include "engine/scene/component.h"

namespace warren {

class MenuLinks : public Component {
    WARREN_COMPONENT(MenuLinks)
public:
    // ---- operations ---------------------------------------------------------
    void open_settings();
    void open_levels();
    void edit_controls();

    void reflect(Reflector& r) override;
};

}  // namespace warren
