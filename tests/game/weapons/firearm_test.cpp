// The rifle and the pistol held by a player rig: state codes and walking
// speeds, the bolt, the fire and reload gates, and the aim-camera places
// with their easing. Buttons and stance come through the input system.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/game/common/player_rig.h"

using namespace warren;
using namespace warren::test;

namespace {

// Stand-ins for the fire and reload sequences that count their starts; the
// reload one sets in_reload in its first step as the real one does.
class counting_rifle : public assault57 {
    WARREN_COMPONENT(counting_rifle)
public:
    int shots = 0, reloads = 0;

protected:
    // Ends in its first step and leaves finished_shoot alone. The cycle the trigger opened
    // therefore stays open until a test sets that flag by hand.
    Sequence shoot() override {
        ++shots;
        co_return;
    }
    Sequence reload_start() override {
        ++reloads;
        in_reload = true;
        co_return;
    }
};
class counting_pistol : public old_pistol {
    WARREN_COMPONENT(counting_pistol)
public:
    // Counts starts as the rifle's counter does; this sequence does not mark the shot as finished
    // either.
    int shots = 0;

protected:
    Sequence shoot() override {
        ++shots;
        co_return;
    }
};

// Stand-in sequences that wait as the real ones do, to show what putting the
// weapon away does to a shot or a reload under way.
class slow_rifle : public assault57 {
    WARREN_COMPONENT(slow_rifle)
public:
    // Starts and ends are counted apart, so a sequence that was begun and then abandoned shows as
    // a start without an end.
    int shots = 0, shots_done = 0, reloads = 0, reloads_done = 0;

protected:
    Sequence shoot() override {
        ++shots;
        // Everything below the wait happens half a second later. If the weapon is put away before
        // then, the magazine must not drop and finished_shoot must stay as it was.
        co_await wait_seconds(0.5f);
        --magazine_current;
        finished_shoot = true;
        ++shots_done;
    }
    Sequence reload_start() override {
        ++reloads;
        // Set before the wait, so the reload gate is already shut on the next frame; the refill
        // and the clearing of the flag come after the wait.
        in_reload = true;
        co_await wait_seconds(0.5f);
        magazine_current = magazine_max;
        in_reload = false;
        finished_shoot = true;
        ++reloads_done;
    }
};

using K = std::vector<Key>;
// Holding the empty list is how the tests let go of everything held before.
const K none{};
const K W{Key::w}, D{Key::d}, C{Key::c}, Shift{Key::left_shift}, Fire{Key::mouse0}, Aim{Key::mouse1};
// The left side is taken by value, so joining leaves the shared constants as they were. C + W
// gives {c, left out of neither: w} in that order, and a repeated key would stay in twice.
K operator+(K a, const K& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// It must differ from the speeds the weapons write (0.5, 0.8 and 1.0), because an exact comparison
// against it is what shows that nothing was written.
constexpr float k_unchanged = 0.123f;  // "weapon_speed" before the frame; rows without a speed leave it

struct CodeCase {
    const char* name;
    bool pistol;
    K keys;
    int magazine;
    // In the rows that expect the code to be kept, this equals the expected code; the frames must
    // then leave it standing.
    int prior;       // code before the frames
    // Sets the flag alone, with no reload sequence behind it. While it is true neither the code
    // nor the speed may change, whatever the row holds down.
    bool reloading;
    int code;
    float speed;
};

// Speed is written in the walking rows and left alone elsewhere. Without aiming, a side-step takes
// 0.8, even when combined with forward. Aiming drops that side speed, so D + Aim gives 1.0, while
// crouching still halves it: C + W + Aim gives 0.5. Running outranks both aiming and the trigger,
// so all three rifle running rows end at 8.
TEST(FirearmStateCode, EachStanceAndButtonGivesItsCode) {
    // For the pistol, an empty magazine raises the code by one when idle, aiming, walking, walking
    // aimed or running: walking is 3 loaded and 4 empty, running 12 and 13. The rifle makes no
    // such split; idle is 0 and aiming 4 with 30 rounds or none.
    const CodeCase cases[] = {
        // rifle: "assault57"
        {"idle", false, none, 30, 9, false, 0, k_unchanged},
        {"aiming", false, Aim, 30, 9, false, 4, k_unchanged},
        {"walking", false, W, 30, 9, false, 2, 1.0f},
        {"crouch walking", false, C + W, 30, 9, false, 2, 0.5f},
        {"walking sideways", false, D, 30, 9, false, 2, 0.8f},
        {"walking diagonally", false, W + D, 30, 9, false, 2, 0.8f},
        {"walking aimed", false, W + Aim, 30, 9, false, 6, 1.0f},
        {"crouch walking aimed", false, C + W + Aim, 30, 9, false, 6, 0.5f},
        {"walking sideways aimed: no side speed", false, D + Aim, 30, 9, false, 6, 1.0f},
        {"running", false, Shift + W, 30, 9, false, 8, k_unchanged},
        {"running aimed", false, Shift + W + Aim, 30, 9, false, 8, k_unchanged},
        {"running with the trigger", false, Shift + W + Fire, 30, 9, false, 8, k_unchanged},
        {"firing from the hip", false, Fire, 30, 9, false, 1, k_unchanged},
        {"firing aimed", false, Fire + Aim, 30, 9, false, 7, k_unchanged},
        {"walking and firing", false, W + Fire, 30, 9, false, 1, 1.0f},
        {"trigger held on an empty magazine keeps the code", false, Fire, 0, 1, false, 1, k_unchanged},
        {"empty magazine, let go", false, none, 0, 1, false, 0, k_unchanged},
        {"empty magazine, aiming", false, Aim, 0, 1, false, 4, k_unchanged},
        {"reloading keeps the reload code", false, Aim, 0, 3, true, 3, k_unchanged},
        {"reloading while walking", false, W, 12, 5, true, 5, k_unchanged},
        // pistol: "old_pistol", loaded and empty apart
        {"idle", true, none, 8, 9, false, 0, k_unchanged},
        {"idle, empty", true, none, 0, 9, false, 1, k_unchanged},
        {"aiming", true, Aim, 8, 9, false, 5, k_unchanged},
        {"aiming, empty", true, Aim, 0, 9, false, 6, k_unchanged},
        {"walking", true, W, 8, 9, false, 3, 1.0f},
        {"walking, empty", true, W, 0, 9, false, 4, 1.0f},
        {"walking sideways", true, D, 8, 9, false, 3, 0.8f},
        {"walking sideways, empty", true, D, 0, 9, false, 4, 0.8f},
        {"walking aimed", true, W + Aim, 8, 9, false, 8, 1.0f},
        {"crouch walking aimed, empty", true, C + W + Aim, 0, 9, false, 9, 0.5f},
        {"running", true, Shift + W, 8, 9, false, 12, k_unchanged},
        {"running, empty", true, Shift + W, 0, 9, false, 13, k_unchanged},
        {"firing aimed", true, Fire + Aim, 8, 9, false, 7, k_unchanged},
        {"firing from the hip", true, Fire, 8, 9, false, 2, k_unchanged},
        {"trigger held on an empty magazine keeps the code", true, Fire, 0, 2, false, 2, k_unchanged},
        {"a count below zero is empty", true, none, -1, 9, false, 1, k_unchanged},
        {"walking aimed, count below zero", true, W + Aim, -1, 9, false, 9, 1.0f},
        {"reloading keeps the reload code", true, none, 0, 11, true, 11, k_unchanged},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pistol ? "old_pistol: " : "assault57: ") << c.name);
        PlayerRig<> rig({.rifle = !c.pistol, .pistol = c.pistol});
        // Idle frames write a code of their own, so the row's values go in after these; set
        // earlier, the prior code would be lost before the keys are held.
        rig.frames(2);
        // The two arms are different weapon types. Casting one to the shared base gives the
        // conditional a common type and lets the rest of the loop serve both weapons.
        firearm& gun = c.pistol ? static_cast<firearm&>(*rig.pistol) : *rig.rifle;
        Animator& ani = *gun.ani;
        // The weapon's rules name the animator integer that carries its code, so the test need not
        // know the name for either gun.
        const char* param = gun.rules().code_parameter;
        gun.magazine_current = c.magazine;
        gun.in_reload = c.reloading;  // as a reload in progress leaves it
        ani.set_integer(param, c.prior);
        ani.set_float("weapon_speed", k_unchanged);
        rig.hold(c.keys);
        rig.frames(3);
        EXPECT_EQ(ani.get_integer(param), c.code);
        EXPECT_EQ(ani.get_float("weapon_speed"), c.speed);
    }
}

TEST(FirearmStateCode, SidewaysCrouchedTakesTheSideSpeedUnlessAiming) {
    // Keys cannot crouch and side-step at once, so the stance is written
    // straight into the controller's published flags.
    struct Case { bool pistol, aim; int code; float speed; };
    // With both crouch and side flags up, the side speed wins from the hip: 0.8 for either weapon.
    // Aiming ignores the side flag, which leaves the crouch speed of 0.5. The codes stay those of
    // plain walking and walking aimed.
    for (const Case c : {Case{false, false, 2, 0.8f}, Case{false, true, 6, 0.5f}, Case{true, false, 3, 0.8f},
                         Case{true, true, 8, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "pistol " << c.pistol << " aim " << c.aim);
        PlayerRig<> rig({.rifle = !c.pistol, .pistol = c.pistol});
        rig.frames(2);
        // Switched off before the flags are written, so the controller cannot replace them from
        // the keys during the frames that follow.
        rig.pc->set_enabled(false);
        rig.pc->walking = rig.pc->duck_walk = rig.pc->walking_side = true;
        rig.hold(c.aim ? Aim : none);
        rig.frames(2);
        firearm& gun = c.pistol ? static_cast<firearm&>(*rig.pistol) : *rig.rifle;
        EXPECT_EQ(gun.ani->get_integer(gun.rules().code_parameter), c.code);
        EXPECT_EQ(gun.ani->get_float("weapon_speed"), c.speed);
    }
}

TEST(FirearmBolt, SpringsBackAFixedStepPerFrameAndRestsAtMinusOne) {
    struct Case { bool pistol; float step; };
    // The step belongs to the frame and not to elapsed time. From 1 the rifle goes to 0.9 and then
    // 0.8, the pistol to 0.85 and then 0.7.
    for (const Case c : {Case{false, 0.1f}, Case{true, 0.15f}}) {
        SCOPED_TRACE(c.pistol ? "old_pistol" : "assault57");
        PlayerRig<> rig({.rifle = !c.pistol, .pistol = c.pistol});
        rig.frames(2);
        firearm& gun = c.pistol ? static_cast<firearm&>(*rig.pistol) : *rig.rifle;
        gun.Power_bolt = 1;  // just fired
        rig.frames(1);
        EXPECT_NEAR(gun.Power_bolt, 1 - c.step, 1e-6f);
        rig.frames(1, 0.1f);  // a long frame moves it no further than a short one
        EXPECT_NEAR(gun.Power_bolt, 1 - 2 * c.step, 1e-5f);
        // The animator must hold the very value the field has after the same frame, hence the
        // exact comparison.
        EXPECT_EQ(gun.ani->get_float("Power_bolt"), gun.Power_bolt);
        // Enough for both: the whole travel from 1 to -1 is 2, which takes the rifle about 20
        // steps and the pistol 14, and two are already done.
        rig.frames(20);
        // Exact, because the last step is cut off at the rest value. Uncut, the pistol's steps of
        // 0.15 would pass -1, since 2 is no multiple of 0.15.
        EXPECT_EQ(gun.Power_bolt, -1);
        // Below rest the bolt does not climb by steps; a single frame must bring it all the way to
        // -1.
        gun.Power_bolt = -3;
        rig.frames(1);
        EXPECT_EQ(gun.Power_bolt, -1) << "raised back to rest";
    }
}

// ---- gates -------------------------------------------------------------------------------

TEST(FirearmGates, OneTriggerCycleAtATime) {
    // A cycle opens with the shot and closes when two things hold together: finished_shoot is set
    // and the trigger is up. The test supplies them one at a time to show that neither is enough
    // alone.
    PlayerRig<counting_rifle> rig;
    counting_rifle& gun = *rig.rifle;
    rig.frames(2);
    rig.hold(Fire);
    rig.frames(5);
    EXPECT_EQ(gun.shots, 1);
    EXPECT_TRUE(gun.in_shoot);
    EXPECT_FALSE(gun.finished_shoot);

    rig.hold(none);  // the cycle has not finished: still in it
    rig.frames(1);
    EXPECT_TRUE(gun.in_shoot);
    // Pressing again inside an open cycle is ignored, so the count stays at 1 although the trigger
    // was released in between.
    rig.hold(Fire);
    rig.frames(2);
    EXPECT_EQ(gun.shots, 1);

    gun.finished_shoot = true;  // as the end of the fire sequence leaves it
    // A value other than zero, so that the reset on closing can be seen, and so can its absence
    // while the trigger is held.
    gun.current_spread = 2;
    rig.frames(2);
    EXPECT_TRUE(gun.in_shoot) << "the trigger is still held";
    EXPECT_EQ(gun.current_spread, 2);
    rig.hold(none);
    // One frame with the trigger up is enough to close the finished cycle, and the same frame
    // clears the spread.
    rig.frames(1);
    EXPECT_FALSE(gun.in_shoot);
    EXPECT_EQ(gun.current_spread, 0) << "the spread resets when the trigger is let go";
    rig.hold(Fire);
    rig.frames(1);
    EXPECT_EQ(gun.shots, 2);

    // The second template argument puts the counting pistol in the rig. Three frames of held
    // trigger must give one shot there too, so the gate is not particular to the rifle.
    PlayerRig<counting_rifle, counting_pistol> pistol_rig({.rifle = false, .pistol = true});
    pistol_rig.frames(2);
    pistol_rig.hold(Fire);
    pistol_rig.frames(3);
    EXPECT_EQ(pistol_rig.pistol->shots, 1);
}

TEST(FirearmGates, NoShotWhenEmptyReloadingOrRunning) {
    struct Case { const char* name; int magazine; bool reloading; K keys; };
    // Each row shuts one gate and leaves the others open: the reloading and running rows have a
    // full magazine, and the empty one is neither reloading nor running.
    const Case cases[] = {
        {"empty magazine", 0, false, Fire},
        {"reloading", 30, true, Fire},
        {"running", 30, false, Shift + W + Fire},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig<counting_rifle> rig;
        rig.frames(2);
        rig.rifle->magazine_current = c.magazine;
        rig.rifle->in_reload = c.reloading;
        rig.hold(c.keys);
        rig.frames(3);
        EXPECT_EQ(rig.rifle->shots, 0);
        // A refused press must not open a cycle either; an open one with no shot behind it would
        // have nothing to finish it.
        EXPECT_FALSE(rig.rifle->in_shoot);
    }
}

TEST(FirearmGates, ReloadNeedsReserveAndRoomAndStartsOnce) {
    struct Case { int stored, magazine; bool reloading; int starts; };
    // A start needs a reserve above zero, a magazine below its full 30 and no reload in progress.
    // The last row is the smallest reserve that counts: one bullet is enough for an empty
    // magazine.
    const Case cases[] = {
        {10, 5, false, 1},   // a held key starts one reload: the first step sets in_reload
        {0, 5, false, 0},    // no reserve
        {10, 30, false, 0},  // full
        {10, 5, true, 0},    // already reloading
        {1, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " magazine " << c.magazine << " reloading "
                                        << c.reloading);
        PlayerRig<counting_rifle> rig;
        rig.frames(2);
        rig.rifle->stored_bullets = c.stored;
        rig.rifle->magazine_current = c.magazine;
        rig.rifle->in_reload = c.reloading;
        rig.hold({Key::r});
        // The key stays down for all five frames, so a gate that did not shut after the first
        // start would show as a higher count.
        rig.frames(5);
        EXPECT_EQ(rig.rifle->reloads, c.starts);
    }
}

TEST(FirearmGates, ActivationClearsTheCycleAndTheReload) {
    PlayerRig<counting_rifle> rig;
    rig.frames(2);
    rig.rifle->in_shoot = rig.rifle->in_reload = true;
    // Kept false so that activation has to clear in_shoot by itself; the normal way out of a
    // cycle, through a finished shot, is not open here.
    rig.rifle->finished_shoot = false;
    // No frame runs between switching off and on, or before the checks, so the flags are cleared
    // by the switching and not by a frame update.
    rig.rifle_obj->set_active(false);
    rig.rifle_obj->set_active(true);
    EXPECT_FALSE(rig.rifle->in_shoot);
    EXPECT_FALSE(rig.rifle->in_reload);
    EXPECT_FALSE(rig.rifle->finished_shoot) << "survives";
}

// ---- lifecycle and faults -------------------------------------------------------------------

TEST(FirearmLifecycle, DrawingAndPuttingAwayWriteTheWeaponsOwnCodes) {
    // The rifle starts over at 0 when drawn and writes nothing when put away;
    // the pistol writes nothing when drawn and -1 when put away.
    struct Case { bool pistol; int drawn, put_away; };
    // The 9 is the marker written before each call, so expecting 9 means that the call wrote
    // nothing.
    for (const Case c : {Case{false, 0, 9}, Case{true, 9, -1}}) {
        SCOPED_TRACE(c.pistol ? "old_pistol" : "assault57");
        PlayerRig<> rig({.rifle = !c.pistol, .pistol = c.pistol});
        rig.frames(2);
        firearm& gun = c.pistol ? static_cast<firearm&>(*rig.pistol) : *rig.rifle;
        const char* param = gun.rules().code_parameter;
        // A fresh object put on the controller after the rig has settled. The weapon can match it
        // only by reading the controller again in init_weapon.
        GameObject& queue = rig.scene.create_object("OtherShots");
        rig.pc->shoot_handle = Ref<GameObject>(&queue);
        gun.ani->set_integer(param, 9);
        // Called directly, with no frame before the check, so the per-frame code cannot write the
        // parameter in between.
        gun.init_weapon();
        EXPECT_EQ(gun.shoot_handle, Ref<GameObject>(&queue)) << "the shot queue is taken from the player each time";
        EXPECT_EQ(gun.ani->get_integer(param), c.drawn);
        // The marker is put back because drawing the rifle has just replaced it with 0.
        gun.ani->set_integer(param, 9);
        gun.turn_off_weapon();
        EXPECT_EQ(gun.ani->get_integer(param), c.put_away);
    }
}

TEST(FirearmLifecycle, PuttingAwayAbandonsTheShotAndTheReloadAndKeepsTheCounts) {
    PlayerRig<slow_rifle> rig;
    slow_rifle& gun = *rig.rifle;
    rig.frames(2);
    // Below the full 30, as the reload gate needs room. It also tells the outcomes apart: a
    // completed shot would leave 11 and a completed reload a full magazine.
    gun.magazine_current = 12;
    gun.current_spread = 1.5f;
    gun.fitted.scope_b = true;
    rig.hold(Fire + K{Key::r});  // the shot starts first, then the reload
    rig.frames(1);
    ASSERT_EQ(gun.shots, 1);
    ASSERT_EQ(gun.reloads, 1);
    ASSERT_TRUE(gun.in_shoot && gun.in_reload);

    // Let go before the weapon is switched off; a trigger still held on its return would start a
    // new shot and blur the counts.
    rig.hold(none);
    rig.rifle_obj->set_active(false);
    rig.frames(40);  // well past both waits
    rig.rifle_obj->set_active(true);
    EXPECT_FALSE(gun.in_shoot);
    EXPECT_FALSE(gun.in_reload);
    // Run with the weapon active again. A sequence that had been paused rather than dropped would
    // finish in these frames and raise its done count.
    rig.frames(40);
    EXPECT_EQ(gun.shots_done, 0) << "the shot never resumes";
    EXPECT_EQ(gun.reloads_done, 0) << "the reload never resumes";
    EXPECT_FALSE(gun.is_running(gun.shooting));
    EXPECT_FALSE(gun.is_running(gun.reloading));
    EXPECT_EQ(gun.magazine_current, 12);
    EXPECT_EQ(gun.stored_bullets, 90);
    EXPECT_EQ(gun.current_spread, 1.5f) << "no finished cycle reset it";
    EXPECT_FALSE(gun.finished_shoot);
    EXPECT_TRUE(gun.fitted.scope_b);

    rig.hold(Fire);  // the cleared cycle lets the trigger work again
    rig.frames(1);
    EXPECT_EQ(gun.shots, 2);
    // Long enough for the half-second wait to end. The trigger stays down all the while, yet one
    // shot completes, taking the magazine from 12 to 11.
    rig.frames(30);
    EXPECT_EQ(gun.shots_done, 1);
    EXPECT_EQ(gun.magazine_current, 11);
}

TEST(FirearmFaults, AMissingReferenceIsReportedOnceAndTheRestWorks) {
    // The lambdas capture nothing, so they convert to this plain function pointer. Each one spoils
    // a single reference of an otherwise complete rig.
    struct Case { const char* name; void (*breaks)(PlayerRig<counting_rifle>&); const char* message; };
    const Case cases[] = {
        {"no player", [](PlayerRig<counting_rifle>& r) { r.rifle->player = {}; }, "player is not set"},
        {"player without a controller", [](PlayerRig<counting_rifle>& r) { r.rifle->player = Ref<GameObject>(r.shots); },
         "player has no polygon_fps_controller"},
        {"no aim camera", [](PlayerRig<counting_rifle>& r) { r.rifle->Cam = {}; }, "Cam is not set"},
        {"no animator", [](PlayerRig<counting_rifle>& r) { r.rifle->ani = {}; }, "ani is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the rig, so it exists while the rig is built and is destroyed after
        // it.
        LogCapture log;
        PlayerRig<counting_rifle> rig;
        // Done before the first frame, so the weapon never runs a frame with the reference in
        // place.
        c.breaks(rig);
        rig.frames(2);
        rig.hold(Fire);
        rig.frames(5);
        // Seven frames run with the reference missing, so a report made per frame would be counted
        // several times.
        EXPECT_EQ(log.count(c.message), 1u) << log.text();
        EXPECT_EQ(log.count(c.message, rig.rifle_obj->path()), 1u) << "said where it is: " << log.text();
        EXPECT_EQ(rig.rifle->shots, 1) << "the trigger still works";
    }
}

// ---- aim camera ------------------------------------------------------------------------------

Vector3 eased(std::vector<Vector3> targets, float t) {
    // Starts at the origin, where the test puts the camera. Each target pulls from where the last
    // one left off, so order matters. With t = 0.3, the pistol's idle then sight gives x = 0.03
    // and then 0.03 + 0.27 * 0.3 = 0.111; the other order would give 0.093.
    Vector3 p;
    for (const Vector3& target : targets) p = p + (target - p) * t;
    return p;
}

TEST(FirearmAimCamera, EasesTowardThePlaceOfTheState) {
    // Idle, aim and run each lie along an axis of their own, so a pull toward the wrong place
    // shows up in a coordinate that should have stayed at zero.
    const Vector3 idle{0.1f, 0, 0}, aim{0, 0.1f, 0}, run{0, 0, 0.1f}, third{1, 1, -3}, sight{0.3f, 0.3f, 0};
    struct Case {
        const char* name;
        bool pistol;
        K keys;
        bool sight, reloading, third_person;
        std::vector<Vector3> targets;  // in the order the frame pulls the camera
    };
    // Running outranks aiming, and a reload sends the aiming camera back to idle. A fitted sight
    // replaces the aim place while aiming. The weapons part during a reload: the rifle's sight
    // then has no pull, while the pistol's adds its own after the idle one.
    const Case cases[] = {
        {"idle", false, none, false, false, false, {idle}},
        {"aiming", false, Aim, false, false, false, {aim}},
        {"running", false, Shift + W, false, false, false, {run}},
        {"running while aiming", false, Shift + W + Aim, false, false, false, {run}},
        {"reloading while aiming", false, Aim, false, true, false, {idle}},
        {"rifle sight takes the aim place", false, Aim, true, false, false, {sight}},
        {"rifle sight, not aiming", false, none, true, false, false, {idle}},
        {"rifle sight waits for the reload", false, Aim, true, true, false, {idle}},
        {"pistol sight takes the aim place", true, Aim, true, false, false, {sight}},
        {"pistol sight pulls during a reload too", true, Aim, true, true, false, {idle, sight}},
        {"third person, twice a frame, nothing else", false, Aim, true, false, true, {third, third}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pistol ? "old_pistol: " : "assault57: ") << c.name);
        PlayerRig<> rig({.rifle = !c.pistol, .pistol = c.pistol});
        firearm& gun = c.pistol ? static_cast<firearm&>(*rig.pistol) : *rig.rifle;
        gun.idle_cam = idle;
        gun.aim_cam = aim;
        gun.run_cam = run;
        gun._3rd_view_cam = third;
        if (c.pistol) {
            rig.pistol->fitted.red_dot_a = c.sight;
            rig.pistol->red_dot_a_cam = sight;
        } else {
            rig.rifle->fitted.scope_b = c.sight;
            rig.rifle->scope = c.sight;  // as fitting the sight leaves it
            rig.rifle->scope_b_cam = sight;
        }
        rig.frames(2);
        if (c.third_person) rig.press(Key::q);
        gun.in_reload = c.reloading;
        rig.hold(c.keys);
        // These let the keys and the stance take effect, so that the measured frame below belongs
        // wholly to the row's state.
        rig.frames(3);
        // Discards the easing done so far. What the next frame leaves is then the pull of that
        // single frame, which eased() can work out from zero.
        gun.Cam->transform().set_local_position({});
        rig.frames(1);
        // The share of the remaining way covered per pull: a rate of 15 per second times the
        // length of a frame. Two pulls toward the same place, as in third person, leave (1 - t)
        // squared of the way.
        const Vector3 want = eased(c.targets, 15 * k_step);
        const Vector3 got = gun.Cam->transform().local_position();
        EXPECT_NEAR(got.x, want.x, 1e-5f);
        EXPECT_NEAR(got.y, want.y, 1e-5f);
        EXPECT_NEAR(got.z, want.z, 1e-5f);
    }
}

TEST(FirearmAimCamera, TheThirdPersonViewStaysInFrontOfWhatStandsBehindThePlayer) {
    // The player faces +z; the view wants 2.6 m behind and above the pivot.
    // A wall's near face at z = -1.25 stops the view's 0.2 m sphere with its
    // centre at z = -1.05; the player's own collider does not.
    const Vector3 third{0.5f, 0.35f, -2.6f};
    constexpr float k_face = -1.25f, k_stop = -1.05f;
    struct Case {
        const char* name;
        bool wall, own_collider;
        K keys;          // held once the view is on
        float settle_z;  // the camera's world z after the easing; NAN: not checked
    };
    const Case cases[] = {
        {"open yard", false, false, none, -2.6f},
        {"wall behind", true, false, none, k_stop},
        {"the player's own collider behind", false, true, none, -2.6f},
        {"walking back into the wall", true, false, K{Key::s}, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig<> rig;
        rig.rifle->_3rd_view_cam = third;
        if (c.wall) {
            GameObject& wall = rig.scene.create_object("Wall");
            // Centred at z = -1.5 with a depth of 0.5, so the near face is at -1.5 + 0.25 = -1.25,
            // which is k_face. The sphere's radius of 0.2 then gives k_stop.
            wall.transform().set_position({0, 1.5f, -1.5f});
            wall.add_component<BoxCollider>().set_size({6, 3, 0.5f});
        }
        if (c.own_collider) {
            // A child of the player, placed at the same depth as the wall in the other rows. It
            // would hold the camera at the same distance if the player's own colliders were
            // counted, yet the view must reach -2.6.
            GameObject& pack = rig.scene.create_object("Backpack", rig.player);
            pack.transform().set_local_position({0, 1.5f, -1.5f});
            pack.add_component<BoxCollider>().set_size({2, 2, 0.5f});
        }
        rig.frames(2);
        rig.press(Key::q);
        rig.hold(c.keys);
        GameObject& cam = *rig.rifle->Cam;
        // Checked after every frame and not just at the end, since a camera that dips through the
        // wall while easing and then comes back would pass a final check.
        for (int i = 0; i < 40; ++i) {
            rig.frames(1);
            if (c.wall) {
                ASSERT_GT(cam.transform().position().z, k_face) << "frame " << i << ": behind the wall";
            }
        }
        // Guards the checks above: a camera still in the first-person view would stay clear of the
        // wall without proving anything.
        ASSERT_TRUE(rig.rifle->_3rd_view);
        // NAN compares unequal even to itself, so isnan is the way to test for it. The row that
        // walks backward uses it because the player, and the camera's world z with it, moves.
        if (!std::isnan(c.settle_z)) {
            EXPECT_NEAR(cam.transform().position().z, c.settle_z, 0.02f);
        }
    }
}

TEST(FirearmAimCamera, TheStepGrowsWithTheScaledFrameTimeUpToTheWholeWay) {
    struct Case { float dt, time_scale, t; };
    // The share is 15 * dt * scale, held to at most 1. So 0.02 gives 0.3, 0.04 gives 0.6, and 0.1
    // would give 1.5 but stops at the place itself. Half speed turns 0.04 into 0.3, and a scale of
    // zero leaves the camera where it is.
    for (const Case c : {Case{0.02f, 1, 0.3f}, Case{0.04f, 1, 0.6f}, Case{0.1f, 1, 1.0f}, Case{0.04f, 0.5f, 0.3f},
                         Case{0.02f, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " scale " << c.time_scale);
        PlayerRig<> rig;
        rig.rifle->idle_cam = {1, 2, 3};
        rig.frames(2);
        rig.scene.time().set_scale(c.time_scale);
        // Back to the origin after the settling frames, so the position read below is the share
        // itself times idle_cam: for t = 0.6, x is 0.6 and z is 1.8.
        rig.rifle->Cam->transform().set_local_position({});
        rig.frames(1, c.dt);
        const Vector3 got = rig.rifle->Cam->transform().local_position();
        EXPECT_NEAR(got.x, 1 * c.t, 1e-5f);
        EXPECT_NEAR(got.z, 3 * c.t, 1e-5f);
    }
}

}  // namespace
