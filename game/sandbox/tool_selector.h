#pragma once
// Picks which sandbox tool the player has out: exactly one object of `tools`
// is active (or none), the others inactive. On-screen buttons call Select
// (or Next) through level bindings; on a desktop keys[i] selects tools[i].
// A tool put away lets go of whatever it holds. The read-out, when set,
// shows the selected tool's object name.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/input/keys.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class TextMesh;

class ToolSelector : public Component {
    WARREN_COMPONENT(ToolSelector)
public:
    // ---- set by the level designer ---------------------------------------------------
    std::vector<Ref<GameObject>> tools;
    std::vector<Key> keys;        // keys[i] selects tools[i]; fewer keys than tools is fine
    int32_t selected = 0;         // the tool out at start; -1 for none
    Ref<TextMesh> readout;        // shows the selected tool's name; none: no read-out

    // Activates tools[index] and deactivates the others; -1 puts every tool
    // away. Another index is refused with a message and changes nothing.
    void Select(int index);
    // The tool after the selected one, round to the first.
    void Next();

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void update() override;
};

}  // namespace warren
