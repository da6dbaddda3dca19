// The player body driven through the input system on a real physics floor:
// key classification and movement, the jump, the look, the starting weapon,
// the read-outs, the view toggle and the cursor keys.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/level/field_list.h"
#include "tests/game/common/player_rig.h"

using namespace warren;
using namespace warren::test;

namespace {

// A reflected field read the way dumps read it (for private working state).
template <class T>
T reflected(Component& c, const char* name) {
    // The slot's value is cast to T without a check, so T must be the exact type of the field:
    // asking for a float where an int is stored would read wrong data.
    for (const FieldSlot& f : fields_of(c))
        if (std::string(f.name) == name) return *static_cast<T*>(f.value);
    // ADD_FAILURE marks the test as failed but lets it run on. FAIL would not compile here,
    // because it returns without a value and this function has to return a T.
    ADD_FAILURE() << "no field " << name;
    return T{};
}

constexpr float k_any = NAN;  // not checked: the row leaves it as it was

// One row of the movement table: the keys to hold and everything the controller, the legs animator
// and the footstep source must show afterwards. forward_back and right_left are the signed factors
// that walk_speed is multiplied by.
struct MoveCase {
    const char* name;
    std::vector<std::vector<Key>> phases;  // each held for a few frames; checked after the last
    const char* state;
    int legs;
    float legs_speed, walk_speed, forward_back, right_left;
    bool walking, running, walking_side;
    const char* footsteps;  // clip playing, "" for silence
};

using K = std::vector<Key>;
// An empty list stands for no keys held. As a phase of its own it makes the player stop, which
// matters because some state carries over from one movement to the next.
const K none{};
const K W{Key::w}, S{Key::s}, D{Key::d}, A{Key::a}, C{Key::c}, Shift{Key::left_shift};
const K R{Key::r}, Space{Key::space};
// The left list is taken by value, so the named constants stay as they are and can be joined
// freely: W + D gives a list of both keys.
K operator+(K a, const K& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PlayerMovement, KeysSortIntoOneMovementRow) {
    // The rows fix which key wins. Back beats forward and left beats right. A run needs Shift with
    // W or C and no side key. The last two rows differ in a single stop: going straight from a run
    // to D keeps the forward factor of 1.2, while a stop in between clears it to 0.
    const MoveCase cases[] = {
        // name                        phases                 state        legs  speed  walk   f/b    r/l   walk   run    side   steps
        {"nothing held", {none}, "idle", 0, k_any, 0, 0, 0, false, false, false, ""},
        {"W", {none, W}, "walk", 1, 1, 250, 1.2f, 0, true, false, false, "walk"},
        {"S", {none, S}, "walk", 1, -1, 250, -1.2f, 0, true, false, false, "walk"},
        {"W and S: back wins", {none, W + S}, "walk", 1, -1, 250, -1.2f, 0, true, false, false, "walk"},
        {"D after a stop", {none, D}, "side_walk", 2, 1, 150, 0, 1, true, false, true, "side"},
        {"A", {none, A}, "side_walk", 2, -1, 150, 0, -1, true, false, true, "side"},
        {"D and A: left wins", {none, D + A}, "side_walk", 2, -1, 150, 0, -1, true, false, true, "side"},
        {"W and D", {none, W + D}, "walk", 2, 2, 150, 1, 1, true, false, true, "walk"},
        {"W, D and A", {none, W + D + A}, "walk", 2, 2, 150, 1, -1, true, false, true, "walk"},
        {"S and D", {none, S + D}, "walk", 2, 2, 150, -1, 1, true, false, true, "walk"},
        {"S and A", {none, S + A}, "walk", 2, 2, 150, -1, -1, true, false, true, "walk"},
        {"Shift alone is no run", {none, Shift}, "idle", 0, k_any, 0, 0, 0, false, false, false, ""},
        {"Shift and W", {none, Shift + W}, "run", 3, k_any, 400, 1.2f, 0, false, true, false, "run"},
        {"Shift, W and D: a diagonal", {none, Shift + W + D}, "walk", 2, 2, 150, 1, 1, true, false, true, "walk"},
        {"C: crouch", {none, W, C}, "idle", 5, 0, 100, 0, 0, false, false, false, ""},
        {"C and W: crouch walk", {none, C + W}, "duck_walk", 5, 1, 100, 1, 0, true, false, false, "duck"},
        {"C and S: no crouch walk back", {none, C + S}, "idle", 5, 0, 100, 0, 0, false, false, false, ""},
        {"C and Shift: run", {none, C + Shift}, "run", 3, k_any, 400, 1.2f, 0, false, true, false, "run"},
        {"C, Shift and W: run", {none, C + Shift + W}, "run", 3, k_any, 400, 1.2f, 0, false, true, false, "run"},
        {"C, Shift and A: duck row last", {none, C + Shift + A}, "idle", 5, 0, 100, 0, 0, false, false, true, ""},
        {"side walk after a run keeps going forward", {none, Shift + W, D}, "side_walk", 2, 1, 150, 1.2f, 1, true, false,
         true, "side"},
        {"a stop after the run makes it a side step", {none, Shift + W, none, D}, "side_walk", 2, 1, 150, 0, 1, true,
         false, true, "side"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new rig, so factors and flags left behind by one row cannot help or
        // spoil the next.
        PlayerRig<> rig;
        for (const K& keys : c.phases) {
            // hold replaces the whole set of held keys, so a key from the previous phase that is
            // not listed again counts as released.
            rig.hold(keys);
            rig.frames(4);
        }
        polygon_fps_controller& pc = *rig.pc;
        EXPECT_EQ(pc.state, c.state);
        EXPECT_EQ(rig.legs->get_integer("legs"), c.legs);
        // k_any is NaN, which compares unequal even to itself, so the row has to be recognised
        // with isnan and not with ==.
        if (!std::isnan(c.legs_speed)) {
            EXPECT_EQ(rig.legs->get_float("legs_speed"), c.legs_speed);
        }
        EXPECT_EQ(pc.walk_speed, c.walk_speed);
        // The two factors are private working state of the controller, so they are read through
        // its reflected fields.
        EXPECT_FLOAT_EQ(reflected<float>(pc, "forward_back"), c.forward_back);
        EXPECT_FLOAT_EQ(reflected<float>(pc, "right_left"), c.right_left);
        EXPECT_EQ(pc.walking, c.walking);
        EXPECT_EQ(pc.running, c.running);
        EXPECT_EQ(pc.walking_side, c.walking_side);

        // walk_speed is per step: the capsule moves at factor × walk_speed × 0.02 m/s.
        const Vector3 v = rig.capsule->velocity();
        // The rig is not turned, so right is world x and forward is world z. W gives 1.2 × 250 ×
        // 0.02 = 6 m/s along z, a run 1.2 × 400 × 0.02 = 9.6 m/s and a side step 150 × 0.02 = 3
        // m/s along x.
        EXPECT_NEAR(v.x, c.right_left * c.walk_speed * k_step, 0.05f);
        EXPECT_NEAR(v.z, c.forward_back * c.walk_speed * k_step, 0.05f);

        if (*c.footsteps) {
            EXPECT_TRUE(rig.steps->is_playing());
            EXPECT_EQ(rig.steps->clip.name, c.footsteps);
        } else {
            EXPECT_FALSE(rig.steps->is_playing());
        }
    }
}

TEST(PlayerMovement, MovesAlongTheBodysFacingAtASpeedScaledByTheStep) {
    struct Case {
        const char* name;
        float yaw, step, frame;  // degrees, seconds, seconds
        Vector3 velocity;        // m/s: 1.2 × 250 × step along the facing
    };
    // The velocity depends on the length of the physics step and not on that of the frame. With a
    // step of 0.02 s it is 1.2 × 250 × 0.02 = 6 m/s, with 0.01 s it is 3 m/s, and halving the
    // frame time in the last row still gives 6 m/s.
    const Case cases[] = {
        {"facing +x", 90, 0.02f, 0.02f, {6, 0, 0}},
        {"half the step, two steps a frame", 0, 0.01f, 0.02f, {0, 0, 3}},
        {"one step every other frame", 0, 0.02f, 0.01f, {0, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig<> rig;
        rig.scene.time().set_fixed_delta(c.step);
        // Turning the body by 90 degrees makes forward point along world +x, so the same W key
        // must now show up in the x velocity and leave z at rest.
        rig.player->transform().set_rotation(Quaternion::euler(0, c.yaw, 0));
        rig.hold(W);
        rig.frames(10, c.frame);
        EXPECT_NEAR(rig.capsule->velocity().x, c.velocity.x, 0.05f);
        EXPECT_NEAR(rig.capsule->velocity().z, c.velocity.z, 0.05f);
    }
}

TEST(PlayerMovement, ReloadAndJumpFollowTheirKeysInEveryStanceAndIdleLastsUntilARun) {
    struct Case {
        const char* name;
        std::vector<K> phases;
        bool reload, jump, idle;
    };
    // Standing still sets idle and walking does not clear it, so it is still true in the row that
    // walks after a stop. A run clears it, and it stays false in the walk that follows. The Space
    // row starts with W and never stops, which is why idle is false there.
    const Case cases[] = {
        {"R while crouching", {none, C + R}, true, false, true},
        {"R while running", {none, Shift + W + R}, true, false, false},
        {"Space while crouch walking", {W, C + W + Space}, false, true, false},
        {"walking after a stop stays idle", {none, W}, false, false, true},
        {"walking after a run", {none, Shift + W, W}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig<> rig;
        for (const K& keys : c.phases) {
            rig.hold(keys);
            rig.frames(3);
        }
        EXPECT_EQ(rig.pc->reload, c.reload);
        EXPECT_EQ(rig.pc->key_reload, c.reload);
        EXPECT_EQ(rig.pc->jump, c.jump);
        EXPECT_EQ(rig.pc->idle, c.idle);
    }
}

TEST(PlayerMovement, FootstepsStartOnlyWhenTheStateChanges) {
    {
        PlayerRig<> rig;
        rig.hold(W);
        // At 0.02 s a frame this is half a second of walking. A clip restarted by each step would
        // stay close to 0, so a time above 0.3 s shows that it was started once and left to play.
        rig.frames(25);
        const float walked = rig.steps->time();
        EXPECT_GT(walked, 0.3f) << "one loop, not restarted every step";
        rig.hold(W + D);  // a diagonal is still "walk"
        rig.frames(5);
        EXPECT_EQ(rig.steps->clip.name, "walk");
        // The clip keeps its name and its time goes on growing, because W + D has the same state
        // string as W and so there is no change to react to.
        EXPECT_GT(rig.steps->time(), walked);
        rig.hold(D);  // a side walk starts its own clip from the top
        rig.frames(1);
        EXPECT_EQ(rig.steps->clip.name, "side");
        EXPECT_LT(rig.steps->time(), 0.05f);
    }
    {
        PlayerRig<> rig;  // no footstep source: the state bookkeeping goes on
        // With the source cleared, old_state is all there is to observe. It must still follow
        // walk, idle and run.
        rig.pc->walk_sound = {};
        rig.hold(W);
        rig.frames(3);
        EXPECT_EQ(rig.pc->old_state, "walk");
        rig.hold(none);
        rig.frames(3);
        EXPECT_EQ(rig.pc->old_state, "idle");
        rig.hold(Shift + W);
        rig.frames(3);
        EXPECT_EQ(rig.pc->old_state, "run");
    }
}

TEST(PlayerJump, RisesWhileSpaceIsHeldAndFallsBack) {
    PlayerRig<> rig;
    // Ten frames let the capsule settle, since the jump starts only from a grounded step and the
    // height measured next is the reference for the landing.
    rig.frames(10);
    ASSERT_TRUE(rig.capsule->is_grounded());
    const float ground = rig.player->transform().position().y;

    rig.hold({Key::space});
    rig.frames(1);
    EXPECT_FLOAT_EQ(rig.pc->jump_speed, 0.3f) << "a grounded step starts the jump";
    EXPECT_NEAR(rig.player->transform().position().y - ground, 0.1f, 0.01f);

    float last = rig.player->transform().position().y;
    for (int i = 1; i <= 5; ++i) {
        rig.frames(1);
        // Each step in the air takes 0.01 off the jump speed, so it goes from 0.3 to 0.25 over
        // these five steps. It is still positive, and therefore the body must be higher after each
        // of them.
        EXPECT_NEAR(rig.pc->jump_speed, 0.3f - 0.01f * i, 1e-5f);
        const float y = rig.player->transform().position().y;
        EXPECT_GT(y, last) << "rising in air step " << i;
        last = y;
    }

    rig.hold(none);  // let go: no more lift, gravity takes over
    const float speed_at_release = rig.pc->jump_speed;
    // 120 frames are 2.4 s, enough to land. The jump speed has to keep its value through the fall
    // and the landing, because it changes only while the key is held.
    rig.frames(120);
    EXPECT_EQ(rig.pc->jump_speed, speed_at_release);
    EXPECT_TRUE(rig.capsule->is_grounded());
    EXPECT_NEAR(rig.player->transform().position().y, ground, 0.02f);
}

TEST(PlayerJump, TheStepInTheAirNeverFallsBelowHalfAMetre) {
    PlayerRig<> rig;
    rig.player->transform().set_position({0, 200, 0});  // far above the floor
    rig.hold({Key::space});
    // The body starts in the air, so no grounded step sets the speed to 0.3. It counts down from 0
    // by 0.01 a step and stands at -0.49 after 49 steps.
    rig.frames(49);
    EXPECT_NEAR(rig.pc->jump_speed, -0.49f, 1e-4f);
    // Ten more steps would lead to -0.59 without a limit. The exact comparison works because the
    // limit itself is stored and -0.5 has an exact float value.
    rig.frames(10);
    EXPECT_EQ(rig.pc->jump_speed, -0.5f);
}

// ---- look --------------------------------------------------------------------------

float pivot_pitch(PlayerRig<>& rig) {
    // Euler angles read back between 0 and 360, so values above 180 are folded to the negative
    // side: 350 becomes -10, while 60 stays 60.
    const float x = rig.pivot->transform().local_euler_angles().x;
    return x > 180 ? x - 360 : x;
}

TEST(PlayerLook, TurnsAndPitchesWithinItsLimits) {
    PlayerRig<> rig;
    rig.frames(1);
    rig.axes(1, 1);  // right and up: 100 °/s × 0.02 s = 2 degrees a frame each
    // Five frames of 2 degrees turn the body by 10 and take the pitch to -10, as negative pitch
    // looks up. Yaw goes to the player's body and pitch to the pivot, so each is read from its own
    // transform.
    rig.frames(5);
    EXPECT_NEAR(rig.player->transform().euler_angles().y, 10, 1e-3f);
    EXPECT_NEAR(rig.pc->saved_roation_X, -10, 1e-4f) << "moving the pointer up looks up";
    EXPECT_NEAR(pivot_pitch(rig), -10, 1e-3f);

    rig.hold({Key::mouse1});  // aiming halves both speeds
    // At half speed a frame gives 1 degree, so five frames add 5 to the earlier 10.
    rig.frames(5);
    EXPECT_NEAR(rig.player->transform().euler_angles().y, 15, 1e-3f);
    EXPECT_NEAR(rig.pc->saved_roation_X, -15, 1e-4f);

    rig.hold(none);
    // Forty frames at 2 degrees would carry the pitch from -15 to -95, well past the limit, so it
    // must stop at exactly -60.
    rig.frames(40);
    EXPECT_EQ(rig.pc->saved_roation_X, -60) << "held at min_angle";
    EXPECT_NEAR(pivot_pitch(rig), -60, 1e-3f);

    rig.axes(0, -1);  // down past the other limit
    // Eighty frames at 2 degrees would go from -60 to 100, and the upper limit must stop it at 60.
    rig.frames(80);
    EXPECT_EQ(rig.pc->saved_roation_X, 60);
    EXPECT_NEAR(pivot_pitch(rig), 60, 1e-3f);
}

TEST(PlayerLook, TurnsByTheFrameTimeWhateverTheSteps) {
    PlayerRig<> rig;
    rig.frames(1);
    rig.axes(1, 1);
    // Four frames of 0.01 s at 100 degrees a second make 4 degrees. Only about half of these
    // frames contain a physics step, so a look driven by the steps would show a different angle or
    // turn in jerks.
    rig.frames(4, 0.01f);  // a physics step every other frame: 1 degree a frame each way
    EXPECT_NEAR(rig.player->transform().euler_angles().y, 4, 1e-3f);
    EXPECT_NEAR(rig.pc->saved_roation_X, -4, 1e-4f);
}

TEST(PlayerLook, TheRecoilKickIsAddedOnceAndStaysWithinTheLimits) {
    PlayerRig<> rig;
    rig.frames(2);
    rig.pc->vertical_float_spread = -4;  // as a shot leaves it: up 4 degrees
    rig.pc->horizontal_float_spread = 3;
    rig.frames(1);
    EXPECT_NEAR(rig.pc->saved_roation_X, -4, 1e-5f);
    EXPECT_NEAR(rig.player->transform().euler_angles().y, 3, 1e-3f);
    // The controller sets both kicks back to 0 once it has added them. If it did not, the three
    // frames that follow would add them again and take the pitch from -4 to -16.
    EXPECT_EQ(rig.pc->vertical_float_spread, 0);
    EXPECT_EQ(rig.pc->horizontal_float_spread, 0);
    rig.frames(3);
    EXPECT_NEAR(rig.pc->saved_roation_X, -4, 1e-5f) << "used once";
    EXPECT_NEAR(rig.player->transform().euler_angles().y, 3, 1e-3f);

    // A kick far beyond the range shows that the limit is applied after the recoil is added, and
    // not to the pointer movement alone.
    rig.pc->vertical_float_spread = -500;
    rig.frames(1);
    EXPECT_EQ(rig.pc->saved_roation_X, -60);
}

TEST(PlayerLook, LimitsTheWrongWayRoundHoldTheLowerOne) {
    PlayerRig<> rig;
    // With the minimum above the maximum no angle satisfies both limits, and std::clamp has
    // undefined behaviour for such a pair. The lower limit must win, and the loop checks that the
    // pitch does not flip between 10 and -10 from frame to frame.
    rig.pc->min_angle = 10;
    rig.pc->max_angle = -10;
    for (int i = 0; i < 4; ++i) {
        rig.frames(1);
        EXPECT_EQ(rig.pc->saved_roation_X, 10) << "frame " << i;
        EXPECT_NEAR(pivot_pitch(rig), 10, 1e-3f) << "frame " << i;
    }
}

TEST(PlayerLook, APivotTiltedUpStartsAtItsSignedPitch) {
    // Euler angles read back in [0, 360): 10 degrees up reads 350, which
    // must not count as far below the lower limit.
    PlayerRig<> rig({.pivot_pitch = -10});
    // There is no pointer movement, so the starting pitch must survive several frames of being
    // read, limited and written back.
    rig.frames(3);
    EXPECT_NEAR(rig.pc->saved_roation_X, -10, 1e-3f);
    EXPECT_NEAR(pivot_pitch(rig), -10, 1e-3f);
}

// ---- starting weapon, registry and read-outs --------------------------------------------

TEST(PlayerStart, KeepsTheFirstActiveOfRifleAxePistol) {
    struct Case {
        RigOptions start;
        bool rifle, axe, pistol, rifle_bool, pistol_bool;
        const char* ammo;
    };
    // Each row lists which weapon objects start active and which single one may remain. The order
    // is rifle, axe, pistol, so the axe wins over the pistol. The axe has no flag of its own: both
    // firearm flags are false when it is held.
    const Case cases[] = {
        {{.rifle = true, .axe = true, .pistol = true}, true, false, false, true, false, "30 / 90"},
        {{.rifle = true, .axe = false, .pistol = true}, true, false, false, true, false, "30 / 90"},
        {{.rifle = false, .axe = true, .pistol = true}, false, true, false, false, false, " & "},
        {{.rifle = false, .axe = false, .pistol = true}, false, false, true, false, true, "8 / 24"},
        {{.rifle = false, .axe = false, .pistol = false}, false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rifle " << c.start.rifle << " axe " << c.start.axe << " pistol "
                                        << c.start.pistol);
        PlayerRig<> rig(c.start);
        // The count is taken before the first frame, because the controller's start runs in the
        // frames below and restarts the arms once if it has a weapon to equip.
        const uint32_t arms_restarts = rig.arms_ani->restart_count();
        rig.frames(2);
        EXPECT_EQ(rig.rifle_obj->active_self(), c.rifle);
        EXPECT_EQ(rig.axe_obj->active_self(), c.axe);
        EXPECT_EQ(rig.pistol_obj->active_self(), c.pistol);
        const bool any = c.rifle || c.axe || c.pistol;
        if (any) {  // with no weapon to equip nothing is put away, icons included
            EXPECT_EQ(rig.pc->Icon_assault57->active_self(), c.rifle);
            EXPECT_EQ(rig.pc->Icon_fireaxe->active_self(), c.axe);
            EXPECT_EQ(rig.pc->Icon_old_pistol->active_self(), c.pistol);
        }
        EXPECT_EQ(rig.pc->assault57_bool, c.rifle_bool);
        EXPECT_EQ(rig.pc->old_pistol_bool, c.pistol_bool);
        EXPECT_EQ(rig.arms_ani->restart_count(), arms_restarts + (any ? 1u : 0u)) << "the arms start over";
        if (c.rifle) {
            // A filled shoot_handle is the visible trace that init_weapon was called, as the rig's
            // shot queue has to be found by the weapon.
            EXPECT_EQ(rig.rifle->shoot_handle, Ref<GameObject>(rig.shots)) << "init_weapon ran";
            EXPECT_EQ(rig.rifle->ani->get_integer("assault57"), 0);
        }
        if (c.pistol) {
            EXPECT_EQ(rig.pistol->shoot_handle, Ref<GameObject>(rig.shots)) << "init_weapon ran";
            EXPECT_EQ(rig.pistol->ani->get_integer("old_pistol"), 0) << "drawn again after being put away";
        }

        EXPECT_EQ(rig.health->text, "HP : 100");
        EXPECT_EQ(rig.ammo->text, c.ammo) << "no weapon leaves the text as it was";
        ASSERT_EQ(rig.registry->bunny_targets.size(), 1u);
        EXPECT_EQ(rig.registry->bunny_targets[0], Ref<GameObject>(rig.player));
    }
}

// A held weapon the controller knows nothing of, on the axe's slot: it
// records what the controller asks of it.
class stand_in_weapon : public held_weapon {
    WARREN_COMPONENT(stand_in_weapon)
public:
    int inits = 0, put_aways = 0;
    bool drawn_active = false, icon_on_when_drawn = false;
    GameObject* icon = nullptr;

    void init_weapon() override {
        // The state of the object and its icon is recorded at the moment of the call. A look after
        // the frame could show that both are on, but not that they were on before the weapon
        // prepared itself.
        ++inits;
        drawn_active = game_object().active_self();
        icon_on_when_drawn = icon && icon->active_self();
    }
    void turn_off_weapon() override { ++put_aways; }
    void ammo_text(std::string& out) const override { out = "stand-in"; }
};

TEST(PlayerWeapons, EverySlotIsDrawnPutAwayAndReadOutThroughItsHeldWeapon) {
    struct Case { const char* name; RigOptions start; int inits, put_aways; const char* ammo; };
    // Drawing first puts every slot away and then prepares the chosen one, which is why the first
    // row counts one of each. The pistol row shows that the axe's slot is put away even when its
    // object was off from the start.
    const Case cases[] = {
        {"drawn at the start", {.rifle = false, .axe = true}, 1, 1, "stand-in"},
        {"put away when the rifle is drawn", {.rifle = true, .axe = true}, 0, 1, "30 / 90"},
        {"put away with the pistol", {.rifle = false, .pistol = true}, 0, 1, "8 / 24"},
        {"no weapon to draw: nothing put away", {.rifle = false}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig<> rig(c.start);
        auto& w = rig.axe_obj->add_component<stand_in_weapon>();
        w.icon = rig.pc->Icon_fireaxe.get();
        rig.frames(2);
        EXPECT_EQ(w.inits, c.inits);
        EXPECT_EQ(w.put_aways, c.put_aways);
        // The two recorded flags are written only by init_weapon, so they mean something only in
        // the row where it ran.
        if (c.inits) {
            EXPECT_TRUE(w.drawn_active) << "its object is on before it prepares";
            EXPECT_TRUE(w.icon_on_when_drawn);
            EXPECT_FALSE(rig.pc->assault57_bool || rig.pc->old_pistol_bool) << "neither firearm is held";
        }
        EXPECT_EQ(rig.ammo->text, c.ammo);
    }
}

TEST(PlayerStart, FindsTheRegistryAmongObjectsSharingItsTag) {
    {
        PlayerRig<> rig;
        // A shooting target shares the tag and is met first (the registry hangs under it).
        GameObject& decoy = rig.scene.create_object("Shooting target");
        decoy.set_tag("targets");
        // Hanging the registry under the decoy makes a search by tag meet the decoy first. The
        // assertion below confirms this, since otherwise a controller that takes the first match
        // would pass too.
        rig.registry->game_object().transform().set_parent(&decoy.transform());
        ASSERT_EQ(rig.scene.find_with_tag("targets"), &decoy);
        rig.frames(2);
        ASSERT_EQ(rig.registry->bunny_targets.size(), 1u);
        EXPECT_EQ(rig.registry->bunny_targets[0], Ref<GameObject>(rig.player));
    }
    {
        LogCapture log;
        PlayerRig<> rig;
        // The log must name both the player and the missing component, and the rifle must still be
        // equipped, so a missing registry may not cut the start short.
        rig.registry->game_object().set_tag("Untagged");  // no registry at all
        rig.frames(2);
        EXPECT_TRUE(log.contains("/Player")) << log.text();
        EXPECT_TRUE(log.contains("targets_for_bunny")) << log.text();
        EXPECT_TRUE(rig.rifle_obj->active_self()) << "the rest of the start goes on";
    }
}

TEST(PlayerReadOuts, FollowTheMagazineAndTheCrosshairHidesWhileAiming) {
    {
        // With several weapons active the last of rifle, axe, pistol writes the text.
        struct Case {
            bool axe, pistol;
            const char* ammo;
        };
        for (const Case c : {Case{true, false, " & "}, Case{false, true, "5 / 24"}, Case{true, true, "5 / 24"}}) {
            SCOPED_TRACE(testing::Message() << "axe " << c.axe << " pistol " << c.pistol);
            PlayerRig<> rig;
            // The first frame lets the start pick the rifle. The other weapons are switched on
            // afterwards, which gets around that choice and leaves several active at once.
            rig.frames(1);
            rig.pistol->magazine_current = 5;
            rig.axe_obj->set_active(c.axe);
            rig.pistol_obj->set_active(c.pistol);
            rig.frames(1);
            EXPECT_EQ(rig.ammo->text, c.ammo);
        }
    }
    PlayerRig<> rig;
    rig.frames(2);
    // The text is built again from the weapon's fields each frame, so values written directly into
    // the rifle must appear after one frame.
    rig.rifle->magazine_current = 7;
    rig.rifle->stored_bullets = 0;
    rig.frames(1);
    EXPECT_EQ(rig.ammo->text, "7 / 0");
    EXPECT_TRUE(rig.aim_point->active_self());
    rig.hold({Key::mouse1});
    rig.frames(1);
    EXPECT_FALSE(rig.aim_point->active_self());
    rig.hold(none);
    rig.frames(1);
    EXPECT_TRUE(rig.aim_point->active_self());
}

// ---- view toggle and cursor ---------------------------------------------------------------

TEST(PlayerView, QTogglesTheThirdPersonViewAndTheHeads) {
    PlayerRig<> rig;
    rig.frames(2);
    // The flag reads the opposite of its name: _3rd is true in first person and false in the third
    // person view. The rifle's _3rd_view is the other way round and is true in third person.
    EXPECT_TRUE(rig.pc->_3rd) << "first person";
    EXPECT_FALSE(rig.head->active_self()) << "heads hidden in first person";

    rig.press(Key::q);
    rig.frames(1);
    EXPECT_TRUE(rig.pc->cam_toggled);
    rig.frames(1);  // the weapon takes the toggle from its copy of the last frame
    EXPECT_FALSE(rig.pc->_3rd);
    EXPECT_TRUE(rig.rifle->_3rd_view);
    EXPECT_TRUE(rig.head->active_self());

    rig.press(Key::q);
    // Three frames cover the one frame by which the change of view lags behind cam_toggled.
    rig.frames(3);
    EXPECT_FALSE(rig.pc->cam_toggled);
    EXPECT_TRUE(rig.pc->_3rd);
    EXPECT_FALSE(rig.head->active_self());
}

TEST(PlayerView, APressCountsOnceWhateverTheStepsInItsFrame) {
    struct Case { const char* name; float dt; };
    // With steps of 0.02 s, a frame of 0.04 s holds two steps and one of 0.01 s holds none. A key
    // read in the physics step would toggle twice in the first case, ending where it began, and
    // could miss the press in the second.
    for (const Case c : {Case{"two steps in the frame", 0.04f}, Case{"no step in the frame", 0.01f}}) {
        SCOPED_TRACE(c.name);
        PlayerRig<> rig;
        rig.frames(2);
        rig.press(Key::q);
        rig.frames(1, c.dt);
        rig.frames(3);
        EXPECT_TRUE(rig.pc->cam_toggled) << "toggled exactly once";
    }
}

TEST(PlayerCursor, HiddenAtTheStartLockedByLReleasedByO) {
    PlayerRig<> rig;
    rig.frames(1);
    EXPECT_FALSE(rig.state().cursor_visible());
    // Hiding and locking are separate: the cursor starts hidden but free, and only L locks it.
    EXPECT_EQ(rig.state().cursor_lock(), CursorLock::none);
    rig.press(Key::l);
    rig.frames(2);
    EXPECT_EQ(rig.state().cursor_lock(), CursorLock::locked);
    rig.press(Key::o);
    rig.frames(2);
    EXPECT_EQ(rig.state().cursor_lock(), CursorLock::none);
}

}  // namespace
