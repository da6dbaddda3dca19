#pragma once
// The in-game menus: toggles of the item inventory panel and the pause menu
// (buttons bound to EnableDisable_ItemInventory / EnableDisable_PauseMenu),
// the spawn button (FireSpawn: a copy of the selected inventory template at
// the spawn point, with no rotation) and the look-sensitivity slider that the
// touch look camera reads. The pause menu does not stop the game clock.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class InventoryManager;
class CheckRaycast;
class UISlider;

class UI_Manager : public Component {
    WARREN_COMPONENT(UI_Manager)
public:
    Ref<GameObject> itemInventory;      // the inventory panel
    Ref<GameObject> pauseMenu;          // the pause menu panel
    Ref<InventoryManager> invManager;   // the selection and the templates
    Ref<CheckRaycast> hitPoint;         // the spawn point
    Ref<UISlider> camSensitivitySlider; // its value multiplies the look rate; 0 freezes the look

    // Flip the panel between active and inactive, whatever its state.
    void EnableDisable_ItemInventory();
    void EnableDisable_PauseMenu();
    // One copy of invManager.spawnObjectsList[currentItem] at hitPoint.spawnPos.
    // An index outside the list or an empty entry creates nothing (said, once
    // a press).
    void FireSpawn();

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

private:
    void flip(Ref<GameObject>& panel, const char* field, const char* operation);
};

}  // namespace warren
