/*
 * Runs one bunny from its creation to its fall as a corpse. A refresh sequence rebuilds
 * Target_list about ten times a second, and update() walks towards the first entry or attacks it;
 * other sequences time the calls, the torso poses and the burning. The flags in_bunny_sound and
 * in_corp_walk_determining keep a second sequence of the same kind from starting while one runs.
 * lose_health() only lowers the number: whoever calls it must then test for health below 0 and
 * call dead(), which stops the sequences and hands the bones to physics.
 */
#include "game/enemies/killer_bunny.h"

#include <cmath>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene.h"
#include "game/destruction/find_destory_able_props.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/targets_for_bunny.h"

namespace warren {

namespace {

// Seconds of the sequences' waits.
constexpr float k_refresh_wait = 0.1f;
// How long a call holds the head and mouth poses before both go back to 0.
constexpr float k_call_wait = 5.067f;
// How long a torso pose stays before update() may start another pick.
constexpr float k_torso_pick_wait = 0.411f;
constexpr float k_burn_wait = 0.1f;
// Lost once per burning pass; a pass lasts one frame plus k_burn_wait, so the loss stays a little
// under 50 health a second.
constexpr int32_t k_burn_damage = 5;
// Kills any bunny with less than 5000 health; one with exactly 5000 ends at 0, which is not below
// it.
constexpr int32_t k_test_damage = 5000;
// The call-sound copy: heard to 25 m, removed 25 s after it was made.
constexpr float k_call_max_distance = 25.0f;
constexpr int32_t k_call_lifetime_ticks = 2500;

// The values the bunny moves and attacks with; ones a level got wrong (said
// at load) make it stand still and never attack.
float usable(float v) { return std::isfinite(v) && v >= 0 ? v : 0.0f; }

}  // namespace

void killer_bunny::reflect(Reflector& r) {
    r.field("player", player);
    r.field("agent", agent);
    r.field("walk_speed", walk_speed).at_least(0).unit("m/s").why("the bunny stands still");
    r.field("hit_range", hit_range).at_least(0).unit("m").why("the bunny never attacks");
    r.field("head", head);
    r.state("random_head_move", random_head_move);
    r.state("in_walk", in_walk);
    r.field("health", health);
    r.state("in_hitting", in_hitting);
    r.field("walking_stuck_ticks", walking_stuck_ticks);
    r.state("already_died", already_died);
    r.state("hit_ready", hit_ready);
    r.field("Target_list", Target_list);
    r.state("Target_list_active_check", Target_list_active_check);
    r.state("target_source", target_source);
    r.field("testReceiveDamage", testReceiveDamage);
    r.field("torsoRgb", torsoRgb);
    r.field("bones", bones);
    r.state("bunny_sounds", bunny_sounds);
    r.field("ani", ani);
    r.field("Audio_spawn", Audio_spawn);
    r.field("Bunny_sound", Bunny_sound);
    r.state("sound_next_ticks", sound_next_ticks);
    r.state("in_bunny_sound", in_bunny_sound);
    r.state("in_corp_walk_determining", in_corp_walk_determining);
    r.state("in_burning", in_burning);
    r.field("fire_burning", fire_burning);
    r.field("main_skin", main_skin);
    r.field("withoutHead_skin", withoutHead_skin);
    r.field("pieces_skin", pieces_skin);
    r.field("burning_skin", burning_skin);
    r.operation("dead", this, &killer_bunny::dead);
    r.operation("start_burning", this, &killer_bunny::start_burning);
}

// The gaps reported here do not stop the bunny: the code below tests these references before use
// and leaves out the part that is missing.
void killer_bunny::configuration_warnings(std::vector<std::string>& out) const {
    if (!agent) out.push_back("agent is empty; the bunny does not walk");
    if (!ani) out.push_back("ani is empty; the bunny's poses do not change");
    if (!head) out.push_back("head is empty; no head is added to props_active");
    for (size_t i = 0; i < bones.size(); ++i) {
        GameObject* b = bones[i].get();
        if (!b) {
            out.push_back(str("bones[", i, "] is empty"));
            continue;
        }
        if (!b->get_component<bunny_receive_dmg>())
            out.push_back(str("bones[", i, "] (", b->path(), ") has no bunny_receive_dmg; hits there do nothing"));
        if (!b->get_component<RigidBody>())
            out.push_back(str("bones[", i, "] (", b->path(), ") has no RigidBody; it does not fall when the bunny dies"));
    }
    if (GameObject* s = Audio_spawn.get()) {
        if (!s->get_component<AudioSource>())
            out.push_back(str("Audio_spawn (", s->path(), ") has no AudioSource; the calls are silent"));
        if (!s->get_component<timer_destroy>())
            out.push_back(str("Audio_spawn (", s->path(), ") has no timer_destroy; every call's sound object stays"));
    } else {
        out.push_back("Audio_spawn is empty; the bunny calls without a sound");
    }
    if (GameObject* s = main_skin.get()) {
        const MeshRenderer* mr = s->get_component<MeshRenderer>();
        if (!mr || mr->material_count() == 0)
            out.push_back(str("main_skin (", s->path(), ") has no MeshRenderer with a material; it does not look burnt"));
    }
}

// ---- creation ------------------------------------------------------------------------

void killer_bunny::start() {
    GameObject* props = scene().find("props_active");
    // The trailing underscore is needed because `register` is a reserved word in C++.
    find_destory_able_props* register_ = props ? props->get_component<find_destory_able_props>() : nullptr;
    if (register_)
        register_->objs_7.push_back(head);
    else
        Log::warning(str(game_object().path(), ": killer_bunny: no object named \"props_active\" with "
                         "find_destory_able_props; its head is not registered"));

    // Counted in frames, not seconds: update() takes off one per frame and calls when the counter
    // is below 0, so 250 gives the first call on the 251st counted frame.
    sound_next_ticks = random().range(250, 999);
    // Drawn before the agent is tested, so a bunny without one uses up the same random numbers.
    const int32_t priority = random().range(0, 99);
    if (NavMeshAgent* a = agent.get()) a->avoidance_priority = priority;

    // The registry is the first object tagged "targets" that carries one, as
    // the player looks for it.
    for (GameObject* o : scene().find_objects_with_tag("targets"))
        if (targets_for_bunny* t = o->get_component<targets_for_bunny>()) {
            // The search is made once, here. refresh_targets() reads registry_ without looking
            // again, so a registry that appears later is not picked up by this bunny.
            target_source = Ref<GameObject>(o);
            registry_ = Ref<targets_for_bunny>(t);
            break;
        }
    if (!registry_)
        Log::warning(str(game_object().path(), ": killer_bunny: no object tagged \"targets\" with targets_for_bunny; "
                         "the bunny has nothing to hunt"));

    // The first refresh comes only after a wait; until then update() uses whatever the level put
    // in Target_list.
    start_sequence(Target_update());
}

// ---- each frame ----------------------------------------------------------------------

void killer_bunny::update() {
    // A one-shot switch: cleared at once, so setting it deals the damage a single time and not
    // every frame.
    if (testReceiveDamage) {
        testReceiveDamage = false;
        lose_health(k_test_damage);
        if (health < 0) dead();
    }
    if (already_died) return;
    // Stalled at 0 or below without having gone under: nothing timed runs.
    if (health <= 0) stop_all_sequences();

    if (sound_next_ticks > std::numeric_limits<int32_t>::min()) --sound_next_ticks;
    if (walking_stuck_ticks > std::numeric_limits<int32_t>::min()) --walking_stuck_ticks;
    // The counter stays below 0 for the whole call, because mouth_behavior() resets it only at the
    // end. Without the flag, every frame of the call would start another one.
    if (sound_next_ticks < 0 && !in_bunny_sound) {
        set_parameter("mouth", 1);
        in_bunny_sound = true;
        start_sequence(mouth_behavior());
    }

    // Leaving here changes neither agent nor poses, so a bunny that loses its last target keeps
    // its previous destination, speed and animation.
    if (Target_list.empty()) return;
    // A target destroyed since the last refresh is passed over until the next drops it.
    const GameObject* target = Target_list[0].get();
    if (!target) return;
    const Vector3 goal = target->transform().position();
    const float d = Vector3::distance(transform().position(), goal);
    NavMeshAgent* nav = agent.get();
    // With a range of 2, a target at 1.9 m is attacked and one at exactly 2 m is still walked to.
    // An unusable range becomes 0, and no distance is below that.
    if (d < usable(hit_range)) {
        // Only the speed is cleared; the walking branch sets destination and speed again once the
        // target is out of range.
        if (nav) nav->speed = 0;
        set_parameter("corp", 2);
        set_parameter("legs", 0);
        in_walk = false;
        in_hitting = true;
        hit_ready = true;
    } else {
        if (nav) {
            // Sent again each walking frame, because the target may have moved or another may have
            // become the nearest.
            nav->set_destination(goal);
            nav->speed = usable(walk_speed);
        }
        in_hitting = false;
        in_walk = true;
        hit_ready = false;
        set_parameter("legs", 1);
        if (!in_corp_walk_determining) {
            // Set here because the sequence sets it only after waiting a frame, which would leave
            // time for a second pick to start.
            in_corp_walk_determining = true;
            // The handle is kept so that the sequence can stop itself.
            corp_walk_animation_r = start_sequence(corp_walk_animation());
        }
    }
}

// Values in use: "legs" is 1 walking and 0 attacking; "corp" is 2 attacking and 0 or 1 walking;
// "head" is 1 to 3 during a call and 0 after it; "mouth" is 1 during a call and 0 after it.
void killer_bunny::set_parameter(const char* name, int32_t value) {
    if (Animator* a = ani.get()) a->set_integer(name, value);
}

void killer_bunny::lose_health(int64_t dmg) {
    // Worked out in 64 bits and then held to the int32_t range, so a huge hit leaves the lowest
    // value instead of wrapping round to a positive health. Negative damage heals.
    const int64_t left = static_cast<int64_t>(health) - dmg;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    health = static_cast<int32_t>(left < lo ? lo : (left > hi ? hi : left));
}

// The second argument has no effect here.
void killer_bunny::receive_dmg(int32_t dmg, bool) {
    lose_health(dmg);
    if (health < 0) dead();
}

// ---- the timed sequences ---------------------------------------------------------------

// Each pass starts the next refresh as it ends; one loop does the same
// without making a new sequence ten times a second.
Sequence killer_bunny::Target_update() {
    // Has no end of its own: it runs until stop_all_sequences(), called by dead() and by update()
    // when health is 0 or less.
    for (;;) {
        co_await wait_seconds(k_refresh_wait);
        refresh_targets();
    }
}

// Rebuilds the list from the registry, nearest first. The sort is stable, so targets at equal
// distance keep the registry's order and the bunny does not waver between them.
void killer_bunny::refresh_targets() {
    if (const targets_for_bunny* reg = registry_.get())
        Target_list.assign(reg->bunny_targets.begin(), reg->bunny_targets.end());
    else
        Target_list.clear();
    const Vector3 me = transform().position();
    // An entry whose object is gone cannot be measured: it sorts last and is left out below.
    stable_sort_by_key(Target_list, [&](const Ref<GameObject>& t) {
        const GameObject* o = t.get();
        return o ? Vector3::distance(me, o->transform().position()) : std::numeric_limits<float>::infinity();
    }, sort_scratch_);
    // Keeps the sorted order while dropping what is gone or switched off: B at 4 m (off), C at 6 m
    // and A at 9 m become C, A, so update() goes for C.
    Target_list_active_check.clear();
    for (const Ref<GameObject>& t : Target_list)
        if (const GameObject* o = t.get(); o && o->active_self()) Target_list_active_check.push_back(t);
    Target_list = Target_list_active_check;
}

Sequence killer_bunny::mouth_behavior() {
    co_await wait_next_frame();
    if (already_died) co_return;
    random_head_move = random().range(0, 3);
    // Two of the four draws lead to 3, so that head move comes up twice as often as 1 or 2.
    static constexpr int32_t k_head_moves[4] = {1, 2, 3, 3};
    set_parameter("head", k_head_moves[random_head_move]);
    set_parameter("mouth", 1);
    call_sound();
    co_await wait_seconds(k_call_wait);
    set_parameter("head", 0);
    set_parameter("mouth", 0);
    // The new count must be in place when the flag is cleared; with the old one, still below 0,
    // the next frame would call again.
    sound_next_ticks = random().range(200, 699);
    in_bunny_sound = false;
}

void killer_bunny::call_sound() {
    GameObject* carrier = Audio_spawn.get();
    if (!carrier) return;  // said at load
    GameObject& copy = scene().instantiate(*carrier, transform().position(), transform().rotation(), &game_object());
    if (AudioSource* src = copy.get_component<AudioSource>()) {
        src->clip = Bunny_sound;
        src->max_distance = k_call_max_distance;
        src->loop = false;
        src->play();
    }
    // Has to be set before the copy starts, as timer_destroy reads its ticks once, in start();
    // 2500 / 100 gives the 25 s.
    if (timer_destroy* life = copy.get_component<timer_destroy>()) life->ticks = k_call_lifetime_ticks;
    // Copies that have timed out stay listed as empty references, which dead() skips.
    bunny_sounds.push_back(Ref<GameObject>(copy));
}

Sequence killer_bunny::corp_walk_animation() {
    co_await wait_next_frame();
    in_corp_walk_determining = true;
    const int32_t r = random().range(1, 3);
    // Draws 1 and 2 both give pose 0, so it is twice as likely as pose 1. Should the bunny be
    // attacking by now, update() writes 2 over it.
    set_parameter("corp", r == 3 ? 1 : 0);
    // Began to attack since: this pick stops itself and ends at the wait
    // below, leaving in_corp_walk_determining set, so no further pick starts.
    if (!in_walk) stop_sequence(corp_walk_animation_r);
    co_await wait_seconds(k_torso_pick_wait);
    in_corp_walk_determining = false;
}

// Each pass starts the next as it ends while the bunny lives; one loop does
// the same.
Sequence killer_bunny::burning() {
    // From 12 health the passes leave 7, 2 and then -3, so the third one kills.
    while (!already_died) {
        co_await wait_next_frame();
        lose_health(k_burn_damage);
        if (health < 0 && !already_died) dead();
        co_await wait_seconds(k_burn_wait);
    }
}

// ---- fire and death ----------------------------------------------------------------------

void killer_bunny::start_burning() {
    // Nothing in this class clears in_burning again, so a second fireball adds no second damage
    // loop.
    if (in_burning || already_died) return;
    if (GameObject* fire = fire_burning.get()) fire->set_active(true);
    in_burning = true;
    start_sequence(burning());
    // The renderer's own copy of the material, so other bunnies keep their look.
    if (GameObject* skin = main_skin.get())
        if (MeshRenderer* r = skin->get_component<MeshRenderer>())
            if (Material* m = r->material(0)) m->set_main_texture(burning_skin);
}

void killer_bunny::dead() {
    // First of all, so that no waiting sequence later poses, calls or burns a corpse.
    stop_all_sequences();
    // Closes the zones to further health loss; otherwise each later shot at the body would bring
    // the bunny back through here.
    for (const Ref<GameObject>& b : bones)
        if (GameObject* bone = b.get())
            if (bunny_receive_dmg* zone = bone->get_component<bunny_receive_dmg>()) zone->dead = true;
    // Goes so that it no longer poses the bones released to physics below.
    if (Animator* a = ani.get()) scene().destroy(*a);
    // From now on update() returns early and start_burning() refuses.
    already_died = true;
    // Cuts off a call that is still sounding.
    for (const Ref<GameObject>& s : bunny_sounds)
        if (GameObject* o = s.get()) scene().destroy(*o);
    // While kinematic the bones ignore forces and gravity; switching that off lets the body
    // collapse.
    for (const Ref<GameObject>& b : bones)
        if (GameObject* bone = b.get())
            if (RigidBody* rb = bone->get_component<RigidBody>()) rb->set_kinematic(false);
    // Taken from the bunny's own object and not through `agent`. Left in place, it could go on
    // moving the corpse towards its last destination.
    if (NavMeshAgent* a = get_component<NavMeshAgent>()) scene().destroy(*a);
    // Only the flames go; a skin that was given the burnt texture keeps it.
    if (GameObject* fire = fire_burning.get()) scene().destroy(*fire);
}

}  // namespace warren
