/*
 * Every change of tool goes through Select: start applies the configured index, Next steps on from
 * the current one, and update turns key presses into indices. Select stores the index, then brings
 * the tool objects and the read-out in line with it.
 */
#include "game/sandbox/tool_selector.h"

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/render/text_mesh.h"

namespace warren {

void ToolSelector::reflect(Reflector& r) {
    r.field("tools", tools);
    r.field("keys", keys);
    r.field("selected", selected);
    r.field("readout", readout);
    r.operation("Select", this, &ToolSelector::Select);
    r.operation("Next", this, &ToolSelector::Next);
}

void ToolSelector::configuration_warnings(std::vector<std::string>& out) const {
    // The size is cast to a signed type so that -1 compares as -1; against an unsigned size it
    // would become a huge number.
    if (selected < -1 || selected >= static_cast<int32_t>(tools.size()))
        out.push_back(str("selected is ", selected, " but there are ", tools.size(),
                          " tools (0 to ", static_cast<int>(tools.size()) - 1, ", or -1 for none): no tool is out at start"));
    for (size_t i = 0; i < tools.size(); ++i)
        if (!tools[i]) out.push_back(str("tools[", i, "] names no object: selecting it puts every tool away"));
    if (keys.size() > tools.size())
        out.push_back(str("there are ", keys.size(), " keys for ", tools.size(), " tools: the last ",
                          keys.size() - tools.size(), " select nothing"));
}

void ToolSelector::start() {
    // A start index out of range was said at load: nothing is out.
    const bool ok = selected >= -1 && selected < static_cast<int32_t>(tools.size());
    // Calling Select even for -1 matters: it switches off tools left active in the level and
    // empties the read-out.
    Select(ok ? selected : -1);
}

void ToolSelector::Select(int index) {
    if (index < -1 || index >= static_cast<int>(tools.size())) {
        Log::warning(str(game_object().path(), ": ToolSelector.Select(", index, "): there are ", tools.size(),
                         " tools (0 to ", static_cast<int>(tools.size()) - 1, ", or -1 for none); nothing changes"));
        return;
    }
    // An entry that names no object still becomes the selection, so Next carries on from its
    // index.
    selected = index;
    // Put away first, so two tools are never out at once.
    for (size_t i = 0; i < tools.size(); ++i)
        if (GameObject* t = tools[i].get(); t && static_cast<int>(i) != index && t->active_self()) t->set_active(false);
    GameObject* chosen = index >= 0 ? tools[static_cast<size_t>(index)].get() : nullptr;
    // An object listed twice may have just been switched off through its other entry; this
    // switches it on again.
    if (chosen && !chosen->active_self()) chosen->set_active(true);
    if (TextMesh* text = readout.get()) text->set_text(chosen ? chosen->name() : std::string());
}

void ToolSelector::Next() {
    if (tools.empty()) return;
    // From -1 the sum is 0, so the first tool comes out; with three tools, index 2 leads to 3 % 3
    // = 0. The empty check above keeps the divisor from being zero.
    Select(static_cast<int>((selected + 1) % static_cast<int32_t>(tools.size())));
}

void ToolSelector::update() {
    const InputState& in = Input::of(*this);
    // When two keys go down in the same frame, Select runs for both and the higher index stays.
    for (size_t i = 0; i < keys.size() && i < tools.size(); ++i)
        if (in.get_key_down(keys[i])) Select(static_cast<int>(i));
}

}  // namespace warren
