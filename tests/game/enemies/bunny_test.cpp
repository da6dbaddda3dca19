// The killer bunny on a real physics floor and navigation mesh: its target
// list, its hit points and stall, its calls counted in frames, its fire, its
// death as a ragdoll, its head zone, and the spawner.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "game/enemies/bunny_debug_keys.h"
#include "tests/game/enemies/bunny_world.h"

namespace warren::test {
namespace {

// Runs a killer bunny, its hit zones and its spawner frame by frame and compares fields, animator
// values, agent settings and audio events with exact expectations. Most tests build a fresh
// BunnyWorld, adjust the bunny through the callback of bunny_at, let a few frames pass so that it
// has started, then act and step on. The counts matter: the target list is filled only after the
// first refresh, and removed objects disappear at the end of a frame. Ref handles turn false once
// their object is gone, which is how removals are checked; this helper prints such a handle as
// "(gone)".
std::vector<std::string> names(const std::vector<Ref<GameObject>>& list) {
    std::vector<std::string> out;
    for (const Ref<GameObject>& r : list) out.push_back(r ? r->name() : "(gone)");
    return out;
}

// Frames until the first target refresh has run (it waits 0.1 s after the bunny starts).
constexpr int k_first_refresh = 7;

// ---- the target list ------------------------------------------------------------------

TEST(BunnyTargets, TheRefreshSortsByDistanceKeepsActiveOnesAndTiesInRegistryOrder) {
    // One object to put in the registry. The defaults describe a plain active target registered
    // once, so a case spells out only what differs. `parent_inactive` leaves the object's own flag
    // on and switches off just the parent above it.
    struct Entry {
        const char* name;
        Vector3 at;
        bool active = true;
        int registered = 1;
        bool destroyed = false;
        bool parent_inactive = false;
    };
    struct Case {
        const char* what;
        std::vector<Entry> registry;
        std::vector<std::string> expected;
    };
    // The bunny stands at the origin, so the distances can be read off the positions. In the first
    // case B at 2 is nearest but inactive, which leaves A at 5 before C at 9.
    const Case cases[] = {
        {"an inactive nearer target is passed over",
         {{"A", {5, 0, 0}}, {"B", {0, 0, 2}, false}, {"C", {0, 0, -9}}}, {"A", "C"}},
        {"equal distances keep the registry order", {{"P", {4, 0, 0}}, {"Q", {-4, 0, 0}}}, {"P", "Q"}},
        {"the same, registered the other way", {{"Q", {-4, 0, 0}}, {"P", {4, 0, 0}}}, {"Q", "P"}},
        {"registered twice, listed twice", {{"A", {3, 0, 0}, true, 2}, {"B", {6, 0, 0}}}, {"A", "A", "B"}},
        {"a destroyed target is left out", {{"A", {3, 0, 0}, true, 1, true}, {"B", {6, 0, 0}}}, {"B"}},
        {"only its own active flag counts", {{"A", {3, 0, 0}, true, 1, false, true}}, {"A"}},
        {"no active target: an empty list", {{"A", {3, 0, 0}, false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BunnyWorld w;
        // With a speed of 0 the distances stay as the table gives them; a walking bunny would
        // break the ties.
        Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) { b.kb->walk_speed = 0; });  // stays where it is
        for (const Entry& e : c.registry) {
            GameObject* parent = nullptr;
            if (e.parent_inactive) {
                parent = &w.scene.create_object("Shed");
                parent->set_active(false);
            }
            GameObject& o = w.scene.create_object(e.name, parent);
            o.transform().set_position(e.at);
            o.set_active(e.active);
            for (int i = 0; i < e.registered; ++i) w.registry->Add_Target(&o);
            // Destroyed after it was registered, so the registry is left holding a handle to an
            // object that is gone when the refresh reads it.
            if (e.destroyed) w.scene.destroy(o);
        }
        w.frames(k_first_refresh);
        EXPECT_EQ(names(b.kb->Target_list), c.expected);
        // The refresh only fills the list. Walking and the destination are checked a frame later,
        // and just for cases that have a first target to look at.
        w.frames(1);
        if (!c.expected.empty()) {
            EXPECT_TRUE(b.kb->in_walk);
            EXPECT_EQ(b.agent->destination(), b.kb->Target_list[0]->transform().position()) << "it walks to the first";
        }
    }
}

TEST(BunnyTargets, ExactlyAtHitRangeItHuntsAndCloserItAttacks) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) { b.kb->walk_speed = 0; });
    GameObject& player = w.target("Player", {0, 0, 2});
    w.frames(k_first_refresh + 2);
    // Measured instead of taken as 2, because the bunny stands on a real floor and mesh and the
    // test needs the two floats to be exactly equal.
    const float d = Vector3::distance(b.root->transform().position(), player.transform().position());
    b.kb->hit_range = d;
    w.frames(2);
    EXPECT_TRUE(b.kb->in_walk) << "distance " << d << " equal to the range: hunting";
    EXPECT_FALSE(b.kb->in_hitting);
    EXPECT_EQ(b.ani_int("legs"), 1);
    // The next float above d, the smallest range that is still greater than the distance. One step
    // of the last digit is thus all that separates hunting from attacking.
    b.kb->hit_range = std::nextafter(d, 10.0f);
    w.frames(2);
    EXPECT_FALSE(b.kb->in_walk);
    EXPECT_TRUE(b.kb->in_hitting);
    EXPECT_TRUE(b.kb->hit_ready);
    EXPECT_EQ(b.ani_int("legs"), 0);
    EXPECT_EQ(b.ani_int("corp"), 2);
    EXPECT_EQ(b.agent->speed, 0.0f);
}

TEST(BunnyTargets, ItWalksToTheNearestAndWithoutOneGoesOnToTheLastDestination) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0});
    GameObject& player = w.target("Player", {0, 0, 12});
    // 1.2 s at 3 m/s is at most 3.6 m, less the wait for the first refresh and the time to get up
    // to speed; 2 m leaves room for both.
    w.frames(60);
    const float z = b.root->transform().position().z;
    EXPECT_GT(z, 2.0f) << "it hunts the player";
    EXPECT_EQ(b.agent->speed, 3.0f);
    const Vector3 last = player.transform().position();
    player.set_active(false);
    w.frames(10);
    EXPECT_TRUE(b.kb->Target_list.empty());
    EXPECT_EQ(b.agent->destination(), last);
    EXPECT_EQ(b.agent->speed, 3.0f);
    w.frames(20);
    // z was read before the player was switched off, so 30 frames count here: 0.6 s at 3 m/s is
    // 1.8 m, and 1.5 leaves a margin.
    EXPECT_GT(b.root->transform().position().z, z + 1.5f) << "still on its way";
}

TEST(BunnyTargets, ATorsoPickThatSeesAnAttackStopsItselfAndNoPickComesAgain) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) { b.kb->walk_speed = 0; });
    w.target("Player", {0, 0, 5});
    w.frames(k_first_refresh + 1);
    ASSERT_TRUE(b.kb->in_walk);
    // Wait for a pick to end (0.411 s), so that the next frame starts a fresh one.
    for (int i = 0; i < 60 && b.kb->in_corp_walk_determining; ++i) w.frames(1);
    ASSERT_FALSE(b.kb->in_corp_walk_determining);
    w.frames(1);
    ASSERT_TRUE(b.kb->in_corp_walk_determining) << "a pick started, its first wait running";
    // The player is 5 m away, so a range of 10 starts the attack while the pick is still in its
    // first wait. The range of 1 further down ends it again.
    b.kb->hit_range = 10;  // the bunny attacks from the next frame on
    w.frames(1);
    EXPECT_FALSE(b.kb->is_running(b.kb->corp_walk_animation_r)) << "the pick stopped itself";
    EXPECT_TRUE(b.kb->in_corp_walk_determining) << "without clearing the flag";
    w.frames(2);
    EXPECT_EQ(b.ani_int("corp"), 2);
    b.kb->hit_range = 1;  // hunting again
    // 1.2 s would hold more than two picks of 0.411 s. The torso value stays at 2 because the flag
    // is still set and a pick starts only when it is clear.
    w.frames(60);
    EXPECT_TRUE(b.kb->in_walk);
    EXPECT_EQ(b.ani_int("corp"), 2) << "no torso pick comes again, so it keeps the last value";
}

// ---- hit points ---------------------------------------------------------------------------

TEST(BunnyHealth, DeathComesBelowZeroAndAtZeroTheBunnyStalls) {
    struct Case {
        const char* what;
        int32_t health;
        std::function<void(Bunny&)> hit;
        int32_t left;
        bool dead;
    };
    // Damage is plain subtraction and death needs a result below zero. A head hit of 30 takes 60,
    // so 100 becomes 40. The test switch takes 5000, so 4000 ends at -1000 and 5000 at 0. In the
    // last case the doubled hit would overflow, and health must stop at the lowest int, written as
    // -2147483647 - 1 because 2147483648 itself is no int.
    const Case cases[] = {
        {"a body hit of 30", 100, [](Bunny& b) { b.body_zone->take_dmg(30); }, 70, false},
        {"a body hit of exactly its hit points", 10, [](Bunny& b) { b.body_zone->take_dmg(10); }, 0, false},
        {"one more than its hit points", 10, [](Bunny& b) { b.body_zone->take_dmg(11); }, -1, true},
        {"a head hit counts twice", 100, [](Bunny& b) { b.head_zone->take_dmg(30); }, 40, false},
        {"receive_dmg to exactly 0", 7, [](Bunny& b) { b.kb->receive_dmg(7, true); }, 0, false},
        {"the test switch on 4000", 4000, [](Bunny& b) { b.kb->testReceiveDamage = true; }, -1000, true},
        {"the test switch on 5000", 5000, [](Bunny& b) { b.kb->testReceiveDamage = true; }, 0, false},
        {"a huge hit stops at the lowest int", -2147483000, [](Bunny& b) { b.head_zone->take_dmg(2147483647); },
         -2147483647 - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BunnyWorld w;
        Bunny b = w.bunny_at({0, 0, 0}, [&](Bunny& b) { b.kb->health = c.health; });
        w.frames(3);
        c.hit(b);
        // The zones take their damage at once, but the test switch is only a flag that the bunny
        // reads in its own frame, so results are compared after stepping.
        w.frames(2);
        EXPECT_EQ(b.kb->health, c.left);
        EXPECT_EQ(b.kb->already_died, c.dead);
        EXPECT_EQ(b.body_zone->dead, c.dead);
    }
}

TEST(BunnyHealth, AStalledBunnyRunsNoSequenceUntilOneMoreHitKillsIt) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) { b.kb->health = 10; });
    GameObject& far = w.target("Far", {0, 0, 20});
    w.frames(k_first_refresh + 1);
    ASSERT_EQ(names(b.kb->Target_list), std::vector<std::string>{"Far"});
    // Brings health to exactly 0 without killing. The fire and the due call are set up after this,
    // so that both meet a bunny that is already stalled.
    b.body_zone->take_dmg(10);
    b.kb->start_burning();
    b.kb->sound_next_ticks = 2;
    w.frames(1);
    // Nearer than Far, so a refresh would put it first in the list. Forty frames are several times
    // the refresh wait, which makes an unchanged list meaningful.
    w.target("Near", {0, 0, 3});
    w.frames(40);
    EXPECT_EQ(b.kb->health, 0) << "no burn damage";
    EXPECT_TRUE(b.kb->in_burning);
    EXPECT_TRUE(b.fire->active_self()) << "its fire still shows";
    EXPECT_EQ(names(b.kb->Target_list), std::vector<std::string>{"Far"}) << "no refresh";
    EXPECT_TRUE(b.kb->in_bunny_sound) << "the call that came due never ends";
    EXPECT_EQ(b.ani_int("mouth"), 1);
    EXPECT_TRUE(w.audio().events(AudioEvent::Kind::play).empty()) << "and makes no sound";
    EXPECT_EQ(b.agent->destination(), far.transform().position()) << "it goes on hunting the old list";
    EXPECT_FALSE(b.kb->already_died);
    // 0 less 1 is -1, the first value below zero, and the zone's hit kills at once without another
    // frame.
    b.body_zone->take_dmg(1);
    EXPECT_TRUE(b.kb->already_died);
}

TEST(BunnyFire, BurnsFiveHitPointsAPassUntilBelowZeroOrStallsAtZero) {
    struct Case {
        int32_t health;
        std::vector<int32_t> passes;
        bool dead;
    };
    // Five a pass: 12 goes to 7, 2 and -3, which is death, while 10 goes to 5 and 0 and stays
    // there.
    for (const Case& c : {Case{12, {7, 2, -3}, true}, Case{10, {5, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.health);
        BunnyWorld w;
        // Shares the fur material with the burning bunny, so it would show the burnt texture if
        // the shared material were changed instead of a copy.
        Bunny other = w.bunny_at({4, 0, 0});
        Bunny b = w.bunny_at({0, 0, 0}, [&](Bunny& b) { b.kb->health = c.health; });
        w.frames(3);
        b.kb->start_burning();
        b.kb->start_burning();  // a second one changes nothing
        EXPECT_TRUE(b.fire->active_self());
        const Material* skin = b.skin->get_component<MeshRenderer>()->shared_material(0);
        EXPECT_EQ(skin->main_texture.get(), w.burnt.get());
        EXPECT_EQ(w.fur->main_texture.get(), nullptr) << "on the renderer's own copy";
        EXPECT_EQ(other.skin->get_component<MeshRenderer>()->shared_material(0), w.fur.get()) << "others keep their look";
        std::vector<int32_t> seen;
        std::vector<int> at;
        int32_t last = c.health;
        for (int f = 1; f <= 60; ++f) {
            w.frames(1);
            // Notes a pass only when the value moves, together with its frame. The run goes on to
            // frame 60, far past the last expected pass, so an extra one would show up in `seen`.
            if (b.kb->health != last) {
                seen.push_back(last = b.kb->health);
                at.push_back(f);
            }
        }
        EXPECT_EQ(seen, c.passes);
        // 0.1 s is five frames of 0.02 s, and one more frame passes before the next hit, which
        // makes six.
        for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 6) << "0.1 s and a frame between passes";
        EXPECT_EQ(b.kb->already_died, c.dead);
        if (!c.dead) { EXPECT_TRUE(b.fire->active_self()) << "nothing puts the fire out"; }
    }
}

TEST(BunnyFire, ADeadBunnyIsNotSetAlight) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0});
    w.frames(2);
    b.body_zone->take_dmg(500);
    w.frames(1);
    // The zone outlives the bunny's death and can still be told to burn, so the refusal has to
    // hold on this path too.
    b.body_zone->Burn_me();
    EXPECT_FALSE(b.kb->in_burning);
    EXPECT_EQ(b.skin->get_component<MeshRenderer>()->shared_material(0), w.fur.get());
}

// ---- calls -----------------------------------------------------------------------------------

TEST(BunnyCalls, ComeInTheFrameTheCountdownGoesBelowZeroAndLastTheirSequence) {
    for (uint64_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        BunnyWorld w;
        w.scene.random().set_seed(seed);
        Bunny b = w.bunny_at({0, 0, 0});
        w.frames(1);
        // Adding one gives back what the first frame took. A start of 250 reaches 0 after 250
        // frames and -1 in frame 251, which is the frame the call starts in.
        const int first = b.kb->sound_next_ticks + 1;  // the count it started with; the first frame took one
        EXPECT_GE(first, 250);
        EXPECT_LE(first, 999);
        int frame = 1;
        while (!b.kb->in_bunny_sound && frame < 2000) {
            w.frames(1);
            ++frame;
        }
        EXPECT_EQ(frame, first + 1) << "the call starts in frame 251 to 1000 of the bunny's life";
        EXPECT_EQ(b.ani_int("mouth"), 1);
        EXPECT_TRUE(w.audio().events(AudioEvent::Kind::play).empty()) << "the sound comes a frame later";
        w.frames(1);
        const auto plays = w.audio().events(AudioEvent::Kind::play, "bunny_call");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].max_distance, 25.0f);
        EXPECT_FALSE(plays[0].loop);
        ASSERT_EQ(b.kb->bunny_sounds.size(), 1u);
        GameObject* sound = b.kb->bunny_sounds[0].get();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->transform().parent(), &b.root->transform()) << "it moves with the bunny";
        EXPECT_EQ(sound->get_component<timer_destroy>()->ticks, 2500);
        const int head = b.ani_int("head");
        EXPECT_TRUE(head >= 1 && head <= 3) << head;

        // 5.067 s later the call ends and the next countdown begins.
        int ended = 0;
        // 5.067 s divided by 0.02 s is 253.35, and a wait ends in the first frame at or past its
        // time, so the 254th. The limit of 400 only keeps a call that does not end from hanging
        // the test.
        while (b.kb->in_bunny_sound && ended < 400) {
            w.frames(1);
            ++ended;
        }
        EXPECT_EQ(ended, 254) << "5.067 s of 0.02 s frames";
        EXPECT_EQ(b.ani_int("mouth"), 0);
        EXPECT_EQ(b.ani_int("head"), 0);
        // Unlike the first countdown, this one is read before any frame has taken from it, so no
        // correction is needed: 200 gives a gap of 201 frames.
        const int next = b.kb->sound_next_ticks;
        EXPECT_GE(next, 200);
        EXPECT_LE(next, 699);
        int gap = 0;
        while (!b.kb->in_bunny_sound && gap < 1000) {
            w.frames(1);
            ++gap;
        }
        EXPECT_EQ(gap, next + 1) << "201 to 700 frames after the call ended";
    }
}

TEST(BunnyCalls, TheCallSoundGoesTwentyFiveSecondsAfterItWasMade) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0});
    w.frames(1);
    // The next frame takes this to -1 and starts the call; the sound object is made one frame
    // after that, hence the two frames.
    b.kb->sound_next_ticks = 0;
    w.frames(2);
    ASSERT_EQ(b.kb->bunny_sounds.size(), 1u);
    const Ref<GameObject> sound = b.kb->bunny_sounds[0];
    // 1249 frames are 24.98 s, one frame short of the limit, and the two that follow step past it.
    w.frames(1249);
    EXPECT_TRUE(sound) << "still there just before 25 s";
    w.frames(2);
    EXPECT_FALSE(sound);
    // A call takes 254 frames and the wait after it at most 700, so a second one surely falls
    // within these 1250 frames. That there is no third depends on the numbers drawn.
    EXPECT_EQ(b.kb->bunny_sounds.size(), 2u) << "the list is never pruned (a second call came)";
}

// ---- death --------------------------------------------------------------------------------------

TEST(BunnyDeath, TakesAgentControllerSoundsAndFireAwayInThatFrameAndTheRunningBonesTumbleOn) {
    BunnyWorld w;
    // Thirty metres from the target, so the bunny is still running at full speed when it is killed
    // and has not come near enough to attack.
    Bunny b = w.bunny_at({0, 0, -10});
    w.target("Player", {0, 0, 20});
    w.frames(1);
    b.kb->sound_next_ticks = 0;
    w.frames(60);  // 1.2 s: at full speed, and calling
    ASSERT_EQ(b.kb->bunny_sounds.size(), 1u);
    const Ref<GameObject> sound = b.kb->bunny_sounds[0];
    ASSERT_TRUE(sound->get_component<AudioSource>()->is_playing());
    b.kb->start_burning();
    w.frames(1);
    ASSERT_TRUE(b.body_rb->is_kinematic());
    const Vector3 running = b.body_rb->velocity();
    EXPECT_GT(running.z, 2.5f) << "the kinematic bone moves with the bunny";
    // Handles, because the plain pointers in `b` must not be used once the objects are removed.
    // They have to be taken before the death.
    const Ref<NavMeshAgent> agent(b.agent);
    const Ref<Animator> ani(b.ani);
    const Ref<GameObject> fire(b.fire);

    b.kb->testReceiveDamage = true;  // death inside the frame, from the per-frame pass
    w.frames(1);
    EXPECT_TRUE(b.kb->already_died);
    EXPECT_FALSE(agent) << "gone at the end of that frame";
    EXPECT_FALSE(ani);
    EXPECT_FALSE(sound) << "even while it played";
    EXPECT_FALSE(fire);
    EXPECT_FALSE(w.audio().events(AudioEvent::Kind::stop, "bunny_call").empty());
    EXPECT_TRUE(b.body_zone->dead);
    EXPECT_TRUE(b.head_zone->dead);
    // Death switches the bones from kinematic to simulated, and from here on physics alone moves
    // them.
    for (RigidBody* rb : {b.body_rb, b.head_rb}) EXPECT_FALSE(rb->is_kinematic());

    const Vector3 at_death = b.body->transform().position();
    w.frames(15);
    const Vector3 later = b.body->transform().position();
    // At about 3 m/s, 15 frames would carry a free body 0.9 m. Half a metre allows for what the
    // floor and the joints take away, yet a bone released with no speed would fail.
    EXPECT_GT(later.z - at_death.z, 0.5f) << "it tumbles on the way it ran";
    w.frames(60);
    EXPECT_LT(b.body->transform().position().y, at_death.y - 0.1f) << "and falls";
    EXPECT_LT(b.head->transform().position().y, 0.6f);
    const Vector3 root = b.root->transform().position();
    w.frames(10);
    // An exact comparison: the bones are loose bodies by now, and the root must not follow them or
    // be moved by anything else.
    EXPECT_EQ(b.root->transform().position(), root) << "the corpse stays; nothing walks it";
    EXPECT_EQ(b.kb->bunny_sounds.size(), 1u) << "the list itself is not cleared";
}

// ---- the head ---------------------------------------------------------------------------------------

TEST(BunnyHead, DoublesDamageAgainstItselfAndComesOffBelowZero) {
    struct Case {
        const char* what;
        int32_t force;
        bool dead_first;
        std::vector<int32_t> hits;
        int32_t force_left;
        bool off;
        int32_t health;
    };
    // Both counts fall by twice the damage. A force of 50 hit for 30 ends at -10 and the head
    // comes off; 60 ends at 0 and it stays until a hit of 1 makes it -2. Health goes from 100 to
    // 40, then 38. In the last case a body hit of 500 has already made it -400, and the head hit
    // lowers the force alone.
    const Case cases[] = {
        {"force 50 hit for 30", 50, false, {30}, -10, true, 40},
        {"force 60 hit for 30 stays on at 0", 60, false, {30}, 0, false, 40},
        {"then any hit takes it off", 60, false, {30, 1}, -2, true, 38},
        {"a dead bunny's head still comes off", 50, true, {30}, -10, true, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BunnyWorld w;
        Bunny b = w.bunny_at({0, 0, 0}, [&](Bunny& b) { b.head_zone->head_break_force = c.force; });
        w.frames(3);
        if (c.dead_first) b.body_zone->take_dmg(500);
        for (int32_t dmg : c.hits) b.head_zone->take_dmg(dmg);
        EXPECT_EQ(b.head_zone->head_break_force, c.force_left);
        EXPECT_EQ(b.kb->health, c.health);
        EXPECT_EQ(b.skin->active_self(), !c.off);
        EXPECT_EQ(b.headless->active_self(), c.off);
        EXPECT_EQ(b.pieces->active_self(), c.off);
        // The look changes at once, but the zone and its collider still exist until the frame
        // ends, so both handles are taken before that frame is run.
        const Ref<bunny_receive_dmg> zone(b.head_zone);
        const Ref<BoxCollider> box(b.head->get_component<BoxCollider>());
        w.frames(1);
        EXPECT_EQ(zone.operator bool(), !c.off) << "the zone goes at the end of the frame";
        EXPECT_EQ(box.operator bool(), !c.off) << "and so does its collider";
        // The dead case is left out because its bunny has already died, which the last check here
        // would refuse.
        if (c.off && !c.dead_first) {
            RaycastHit hit;
            const Vector3 at = b.head->transform().position();
            const bool any = PhysicsWorld::of(w.scene).raycast(at + Vector3(0, 3, 0), Vector3::down(), hit, 2.9f);
            // `hit` has meaning only when the ray met something, so `any` must be tested first.
            // Meeting another object is allowed.
            EXPECT_FALSE(any && hit.game_object == b.head) << "rays no longer meet the head";
            EXPECT_FALSE(b.kb->already_died) << "breaking the head does not kill by itself";
        }
    }
}

TEST(BunnyZones, WithoutABunnyTheyHarmNothingAndSaySoOnce) {
    BunnyWorld w;
    GameObject& loose = w.scene.create_object("Loose");
    loose.set_tag("body");
    auto& empty = loose.add_component<bunny_receive_dmg>();
    GameObject& crate = w.scene.create_object("Crate");
    GameObject& other = w.scene.create_object("Other");
    other.set_tag("body");
    auto& wrong = other.add_component<bunny_receive_dmg>();
    // Set, but to an object without a killer_bunny, while `empty` has nothing set at all. Both
    // kinds must be harmless.
    wrong.bunny_main = Ref<GameObject>(&crate);
    std::vector<std::string> warnings;
    empty.configuration_warnings(warnings);
    wrong.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("/Crate"), std::string::npos) << warnings[1];
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        empty.Burn_me();
        wrong.Burn_me();
        empty.take_dmg(10);
        wrong.take_dmg(10);
    }
    // Twelve calls in three rounds give two lines: each zone complains once, no matter which of
    // its two methods is called or how often.
    EXPECT_EQ(log.lines.size(), 2u) << log.text();
}

TEST(BunnyDebugKeys, HitAndSetAlightTheBunnyUnderTheCrosshair) {
    BunnyWorld w;
    Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) { b.kb->walk_speed = 0; });
    GameObject& cam = w.scene.create_object("Camera");
    cam.set_tag("MainCamera");
    cam.transform().set_position({0, 0.42f, -3});  // level with the torso, looking at it
    w.scene.create_object("Debug").add_component<bunny_debug_keys>();
    w.frames(3);
    // Both events are queued before the frames run. The two frames are needed so that the key is
    // up again before the next press.
    auto press = [&](Key k) {
        InputSystem& in = w.scene.service<InputSystem>();
        in.push_key(k, true);
        in.push_key(k, false);
        w.frames(2);  // down in the first frame, up in the second
    };
    LogCapture log;
    press(Key::k);
    EXPECT_EQ(b.kb->health, 60) << "40 on the body";
    EXPECT_TRUE(log.contains("/Body: health 60")) << log.text();
    // A quarter turn points the ray along the x axis, past the bunny. Health staying at 60 then
    // shows that a miss does not fall back on the last bunny hit.
    cam.transform().set_rotation(Quaternion::euler(0, 90, 0));  // looking away
    press(Key::k);
    press(Key::i);
    EXPECT_EQ(b.kb->health, 60);
    EXPECT_FALSE(b.kb->in_burning);
    EXPECT_TRUE(log.contains("no bunny under the crosshair")) << log.text();
    cam.transform().set_rotation(Quaternion::identity());
    press(Key::i);
    EXPECT_TRUE(b.kb->in_burning);
}

// ---- the spawner -------------------------------------------------------------------------------------

TEST(BunnySpawner, MakesABunnyEverySpawnTicksPlusOnePhysicsStepsAtItsSpawnPoints) {
    BunnyWorld w;
    // A frame of 0.02 s now holds two steps, so a count kept in frames would spawn at half the
    // expected rate.
    w.scene.time().set_fixed_delta(0.01f);  // two steps a frame: the count is in steps
    GameObject& spawner = w.scene.create_object("Spawner");
    spawner.transform().set_rotation(Quaternion::euler(0, 90, 0));
    const Vector3 points[] = {{-6, 0, 4}, {0, 0, 8}, {6, 0, 4}};
    for (const Vector3& p : points) {
        GameObject& child = w.scene.create_object("Point", &spawner);
        // The spawner is already turned by 90 degrees, but these are world positions, so they can
        // be compared directly with where the bunnies appear.
        child.transform().set_position(p);
    }
    auto& s = spawner.add_component<bunny_spawn>();
    s.killer_bunny = Ref<GameObject>(w.bunny_template);
    s.spawn_ticks = 99;
    s.spawn_ticks_current = 99;
    s.start_bunny_spawn = true;
    // Each new bunny is looked at right after the frame it appeared in, before it walks.
    std::vector<Ref<GameObject>> seen;
    std::vector<int> used(3, 0);
    auto look = [&] {
        w.scene.for_each_object([&](GameObject& o) {
            // Passes over everything that is not a bunny at the top of the scene, such as the
            // spawner, its points and the parts below a bunny.
            if (!o.get_component<killer_bunny>() || o.transform().parent()) return;
            for (const Ref<GameObject>& r : seen)
                if (r.get() == &o) return;
            seen.emplace_back(&o);
            int at = -1;
            // A point must match almost exactly. That holds only because `look` runs after every
            // single frame, before a new bunny has walked.
            for (int i = 0; i < 3; ++i)
                if (Vector3::distance(o.transform().position(), points[i]) < 1e-4f) at = i;
            EXPECT_GE(at, 0) << "at a spawn point: " << o.transform().position();
            if (at >= 0) ++used[size_t(at)];
            EXPECT_LT(Quaternion::angle(o.transform().rotation(), spawner.transform().rotation()), 1e-3f)
                << "turned as the spawner";
        });
    };
    struct Step { int frames, bunnies; };
    // A count from 99 to below zero takes 100 steps, which is 50 frames. So there is none after 49
    // frames, one after 50, still one after 99, two after 100 and twelve after 600.
    for (const Step st : {Step{49, 0}, Step{1, 1}, Step{49, 1}, Step{1, 2}, Step{500, 12}}) {
        for (int i = 0; i < st.frames; ++i) {
            w.frames(1);
            look();
        }
        EXPECT_EQ(w.bunnies(), st.bunnies) << "after " << w.scene.frame_count() * 2 << " steps";
    }
    for (int u : used) EXPECT_GT(u, 0) << "the points are drawn at random";
}

TEST(BunnySpawner, CountsDownWhileOffAndSpawnsAtTheFirstStepOnceOn) {
    BunnyWorld w;
    GameObject& spawner = w.scene.create_object("Spawner");
    w.scene.create_object("Point", &spawner).transform().set_position({0, 0, 5});
    auto& s = spawner.add_component<bunny_spawn>();
    s.killer_bunny = Ref<GameObject>(w.bunny_template);
    s.spawn_ticks = 99;
    s.spawn_ticks_current = 10;
    w.frames(300);
    // One step a frame here: 10 less 300 is -290. The count keeps falling while the spawner is
    // off, so it is long overdue when it is switched on.
    EXPECT_EQ(s.spawn_ticks_current, -290);
    EXPECT_EQ(w.bunnies(), 0);
    s.start_bunny_spawn = true;
    w.frames(1);
    EXPECT_EQ(w.bunnies(), 1);
    // The spawn set the count back to 99. These 99 frames bring it to 0, which is not yet below
    // zero, and the single frame after them makes the second bunny.
    w.frames(99);
    EXPECT_EQ(w.bunnies(), 1);
    w.frames(1);
    EXPECT_EQ(w.bunnies(), 2);
}

}  // namespace
}  // namespace warren::test
