#pragma once
// A door (wooden or metal) that can lose its glass pane and can itself
// break. Two strength counters, one for the door and one for the pane, each
// breaks its part when it goes below zero; every later damage of that kind
// while the counter is below zero runs the break again.
//
// Breaking swaps pre-placed objects: the intact parts lose their mesh
// renderer and collider (a door's parts their hinge joint too) and the
// pieces placed inactive beforehand are shown. A door that is not
// `break_able` comes off its hinge instead and takes the plain tag of its
// material ("wood_door" -> "wood", "metall_door" -> "metall"), so shots and
// blows treat it as a loose board or sheet from then on.
//
// Nothing in the game calls these: level bindings do (a key, a touch
// button, a trigger): "args": [5, true] deals 5 to the pane, "arg": 10 (the
// flag left at false) 10 to the door. A pane's own objects pass their damage
// on through their `to_parent_connect`.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class destroy_object : public Component {
    WARREN_COMPONENT(destroy_object)
public:
    int32_t strenght = 0;        // the door's strength left
    int32_t glass_strenght = 0;  // the pane's strength left
    bool is_door = false;        // off: nothing ever breaks (the counters still count down)
    bool break_able = false;     // true: the door breaks into pieces; false: it comes off its hinge
    bool connected_glass = false;  // a door that breaks into pieces breaks its pane too
    std::vector<Ref<GameObject>> break_pieces;        // placed inactive, shown when the door breaks
    std::vector<Ref<GameObject>> to_disaper;          // the intact door's parts
    std::vector<Ref<GameObject>> break_pieces_glass;  // placed inactive, shown when the pane breaks
    std::vector<Ref<GameObject>> to_disaper_glass;    // the intact pane's parts ("left" and "right" keep their colliders)
    Ref<GameObject> door_without_glass;  // shown when the pane breaks, removed when the door breaks into pieces
    Asset<AudioClip> glass_breaks;       // at the door, each time the pane breaks

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    // `value` points to the pane (is_glass) or to the door; a negative value
    // strengthens it. The matching break runs when its counter is below zero.
    void Input_damage(int32_t value, bool is_glass);
    // The door break and the pane break; normally reached through Input_damage.
    void Destroy_object();
    void Destroy_glass();
};

}  // namespace warren
