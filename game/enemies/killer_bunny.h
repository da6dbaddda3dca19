#pragma once
// The killer bunny: the game's only enemy. It keeps its targets sorted by
// distance, refreshed every 0.1 s from the registry on the object tagged
// "targets"; walks over the navigation mesh to the nearest active one; stops
// and plays its attack pose when it is closer than `hit_range`; calls out at
// random intervals; burns down slowly once set alight; and falls as a
// ragdoll when its health goes below 0. It deals no damage. Damage and fire
// reach it through the damage zones on its bones (bunny_receive_dmg).
//
// Each frame while it lives: the test switch, the stall check (at exactly 0
// hit points or less every sequence of it stops, each frame), the call
// countdown (in frames), then attack or hunt. Its animation controller gets
// the integers "legs" (0 standing, 1 walking), "corp" (0 and 1 walking torso
// variants, 2 attack), "head" (0, or the head moves 1 to 3) and "mouth"
// (0 closed, 1 calling).
//
// Lists the level must provide, looked up once when the bunny is created: the
// object named "props_active" with find_destory_able_props (the head is
// added to it) and the object tagged "targets" with targets_for_bunny. A
// missing one is said once, naming the bunny; without a registry the bunny
// has no targets and waits.

#include <cstdint>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/ref.h"
#include "engine/core/sort.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class Animator;
class NavMeshAgent;
class RigidBody;
class targets_for_bunny;

class killer_bunny : public Component {
    WARREN_COMPONENT(killer_bunny)
public:
    Ref<GameObject> player;           // no behaviour reads it
    Ref<NavMeshAgent> agent;
    float walk_speed = 0;             // agent speed while hunting, m/s
    float hit_range = 0;              // metres: closer than this it attacks
    Ref<GameObject> head;             // the head bone; added to the props register at creation
    int32_t random_head_move = 0;     // the call's last head-move draw
    bool in_walk = false;             // hunting (not attacking)
    int32_t health = 0;               // death when it goes below 0
    bool in_hitting = false;          // attacking; nothing reads it
    int32_t walking_stuck_ticks = 0;  // one less each frame while alive; nothing reads it
    bool already_died = false;
    bool hit_ready = false;           // attacking; nothing reads it
    // Nearest first; [0] is hunted. Until the first refresh what the level gives.
    std::vector<Ref<GameObject>> Target_list;
    std::vector<Ref<GameObject>> Target_list_active_check;  // the refresh's scratch list
    Ref<GameObject> target_source;    // the registry's object, found at creation
    bool testReceiveDamage = false;   // found set: 5000 damage (then cleared)
    Ref<RigidBody> torsoRgb;          // no behaviour uses it
    // The ragdoll: each with a bunny_receive_dmg and a RigidBody, kinematic
    // while the bunny lives.
    std::vector<Ref<GameObject>> bones;
    std::vector<Ref<GameObject>> bunny_sounds;  // every call-sound object made; never pruned
    Ref<Animator> ani;
    Ref<GameObject> Audio_spawn;      // template: an AudioSource and a timer_destroy
    Asset<AudioClip> Bunny_sound;
    int32_t sound_next_ticks = 0;     // frames until the next call
    bool in_bunny_sound = false;      // from the start of a call until its sequence ends
    bool in_corp_walk_determining = false;
    SequenceHandle corp_walk_animation_r;  // the last torso pick started
    bool in_burning = false;
    Ref<GameObject> fire_burning;     // shown when set alight
    Ref<GameObject> main_skin;        // its renderer's first material takes burning_skin
    Ref<GameObject> withoutHead_skin;  // no behaviour uses it
    std::vector<Ref<GameObject>> pieces_skin;  // no behaviour uses it
    Asset<Texture> burning_skin;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;   // the creation steps
    void update() override;  // the per-frame pass

    // Kills the bunny: stops its sequences, marks its zones dead, takes its
    // animation controller, call sounds, agent and fire away and lets its
    // bones fall. Its callers test for a death already done.
    void dead();
    // Sets it alight, once; nothing on a dead bunny.
    void start_burning();
    // health −= dmg; below 0 it dies. The second argument does nothing.
    void receive_dmg(int32_t dmg, bool headshot);

    // `health` lowered by `dmg` without wrapping round (hit points stop at
    // the lowest int).
    void lose_health(int64_t dmg);

private:
    Sequence Target_update();
    Sequence mouth_behavior();
    Sequence corp_walk_animation();
    Sequence burning();
    void refresh_targets();
    void set_parameter(const char* name, int32_t value);
    void call_sound();

    Ref<targets_for_bunny> registry_;  // the component on target_source
    SortScratch<Ref<GameObject>> sort_scratch_;
};

}  // namespace warren
