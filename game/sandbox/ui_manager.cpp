/*
 * Answers the menu buttons: two panel toggles built on flip, and FireSpawn, which joins the
 * inventory's selected template with the raycast's spawn point. No menu state is kept here, since
 * a panel's own active flag says whether it is open and the selection is read afresh at each
 * press. An operation that lacks a reference or has a bad index logs a warning and leaves the
 * scene as it was.
 */
#include "game/sandbox/ui_manager.h"

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_slider.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/inventory_manager.h"

namespace warren {

void UI_Manager::reflect(Reflector& r) {
    r.field("itemInventory", itemInventory);
    r.field("pauseMenu", pauseMenu);
    r.field("invManager", invManager);
    r.field("hitPoint", hitPoint);
    r.field("camSensitivitySlider", camSensitivitySlider);
    r.operation("EnableDisable_ItemInventory", this, &UI_Manager::EnableDisable_ItemInventory);
    r.operation("EnableDisable_PauseMenu", this, &UI_Manager::EnableDisable_PauseMenu);
    r.operation("FireSpawn", this, &UI_Manager::FireSpawn);
}

void UI_Manager::configuration_warnings(std::vector<std::string>& out) const {
    if (!itemInventory) out.push_back("itemInventory is not set: EnableDisable_ItemInventory opens nothing");
    if (!pauseMenu) out.push_back("pauseMenu is not set: EnableDisable_PauseMenu opens nothing");
    if (!invManager) out.push_back("invManager is not set: FireSpawn spawns nothing");
    if (!hitPoint) out.push_back("hitPoint is not set: FireSpawn spawns nothing");
    // The slider's range is read only in the else branch, once the reference is known to be set.
    if (!camSensitivitySlider) out.push_back("camSensitivitySlider is not set: the look camera has no sensitivity to read");
    else if (camSensitivitySlider->lowest() < 0)
        out.push_back(str("camSensitivitySlider goes down to ", camSensitivitySlider->lowest(),
                          ": a negative sensitivity turns the look backwards (the slider should start at 0 or above)"));
}

// The two names serve only the warning, so that the log tells which reference is unset and which
// button action ran into it.
void UI_Manager::flip(Ref<GameObject>& panel, const char* field, const char* operation) {
    GameObject* p = panel.get();
    if (!p) {
        Log::warning(str(game_object().path(), ": UI_Manager.", operation, ": ", field, " is not set; nothing opens"));
        return;
    }
    // Working from the panel's current flag keeps the toggle right even when something else has
    // opened or closed the panel since the last press.
    p->set_active(!p->active_self());
}

void UI_Manager::EnableDisable_ItemInventory() { flip(itemInventory, "itemInventory", "EnableDisable_ItemInventory"); }
void UI_Manager::EnableDisable_PauseMenu() { flip(pauseMenu, "pauseMenu", "EnableDisable_PauseMenu"); }

void UI_Manager::FireSpawn() {
    const InventoryManager* inv = invManager.get();
    const CheckRaycast* at = hitPoint.get();
    // With both references unset the message names only invManager; hitPoint is reported once the
    // first has been set.
    if (!inv || !at) {
        Log::warning(str(game_object().path(), ": UI_Manager.FireSpawn: ", !inv ? "invManager" : "hitPoint",
                         " is not set; nothing is spawned"));
        return;
    }
    const int32_t i = inv->currentItem;
    const int32_t n = static_cast<int32_t>(inv->spawnObjectsList.size());
    // With three entries, 0 to 2 pass and 3 is refused. An empty list refuses every index, and the
    // message then leaves out the range, which would read 0 to -1.
    if (i < 0 || i >= n) {
        Log::warning(str(game_object().path(), ": UI_Manager.FireSpawn: currentItem is ", i, " but ",
                         inv->game_object().path(), "'s spawnObjectsList has ", n, " entries",
                         n ? str(" (0 to ", n - 1, ")") : std::string(), "; nothing is spawned"));
        return;
    }
    // The index is valid from here on, but the entry it picks may still be unset, hence the second
    // check.
    const GameObject* original = inv->spawnObjectsList[static_cast<size_t>(i)].get();
    if (!original) {
        Log::warning(str(game_object().path(), ": UI_Manager.FireSpawn: spawnObjectsList[", i, "] of ",
                         inv->game_object().path(), " names no template; nothing is spawned"));
        return;
    }
    // The copy goes wherever spawnPos stands at the time of the press; no ray is cast here.
    scene().instantiate(*original, at->spawnPos, Quaternion::identity());
}

}  // namespace warren
