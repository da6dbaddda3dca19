/*
 * Keeps one object of a list switched on and the others off. start() brings the stored index into
 * range, Select() and Next() change it, and an accepted index goes on to apply(), which makes the
 * objects and the optional read-out agree with it.
 */
#include "game/player/rig_switch.h"

#include "engine/ui/ui_text.h"

namespace warren {

void rig_switch::reflect(Reflector& r) {
    r.field("rigs", rigs);
    r.field("selected", selected);
    r.field("readout", readout);
    r.operation("Select", this, &rig_switch::Select);
    r.operation("Next", this, &rig_switch::Next);
}

void rig_switch::configuration_warnings(std::vector<std::string>& out) const {
    if (rigs.empty()) {
        out.push_back("rigs is empty: there is nothing to switch");
        mark_warned(fault_empty);
    } else if (selected < 0 || selected >= static_cast<int32_t>(rigs.size())) {
        // The empty list was taken by the branch above, so size() - 1 cannot wrap round to a huge
        // number here.
        out.push_back(str("selected ", selected, " is outside rigs (0..", rigs.size() - 1, "): the first rig is used"));
        mark_warned(fault_index);
    }
    for (size_t i = 0; i < rigs.size(); ++i)
        if (!rigs[i]) {
            out.push_back(str("rigs[", i, "] is not set: switching to it leaves every rig off"));
            mark_warned(fault_rig);
        }
}

void rig_switch::start() {
    if (selected < 0 || selected >= static_cast<int32_t>(rigs.size())) {
        warn_once(fault_index, "selected ", selected, " is outside rigs: the first rig is used");
        selected = 0;
    }
    apply();
}

void rig_switch::Select(int index) {
    if (index < 0 || index >= static_cast<int>(rigs.size())) {
        // Logged directly instead of through warn_once, since each refused call carries its own
        // index.
        Log::warning(str(game_object().path(), ": rig_switch: Select(", index, ") is outside rigs (", rigs.size(),
                         " of them); the rig stays"));
        return;
    }
    selected = index;
    apply();
}

void rig_switch::Next() {
    if (rigs.empty()) {
        warn_once(fault_empty, "rigs is empty: there is nothing to switch");
        return;
    }
    // With three rigs and selected at 2, 3 % 3 gives 0. An empty list has to return before this,
    // as the remainder would divide by zero.
    Select((selected + 1) % static_cast<int>(rigs.size()));
}

void rig_switch::apply() {
    // Off first, then on, so two rigs are never live in the same moment.
    for (size_t i = 0; i < rigs.size(); ++i)
        if (GameObject* o = rigs[i].get(); o && static_cast<int>(i) != selected && o->active_self()) o->set_active(false);
    // The range is tested again because start() leaves selected at 0 even for an empty list, where
    // rigs[0] does not exist. An unset entry also ends as null: nothing comes on and the read-out
    // is blanked.
    GameObject* on = selected >= 0 && selected < static_cast<int>(rigs.size()) ? rigs[selected].get() : nullptr;
    if (on && !on->active_self()) on->set_active(true);
    if (GameObject* r = readout.get())
        if (UIText* text = r->get_component<UIText>()) text->text = on ? on->name() : "";
}

}  // namespace warren
