// The fire axe on the player rig (its codes, the swing and its timing) and
// its blade in a real physics world: one blow per begun touch, by the tag of
// what it touches.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/null_audio_backend.h"
#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "engine/physics/rigid_body.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/killer_bunny.h"
#include "game/weapons/axe.h"
#include "game/weapons/crowbar_hit.h"
#include "tests/game/common/player_rig.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using K = std::vector<Key>;

// The player rig holding a fire axe: aim camera, animator, swing-sound
// carrier and a bare blade object.
struct AxeRig : PlayerRig<> {
    // The scene owns these objects and components. The rig keeps bare pointers to them, valid as
    // long as the scene keeps the objects.
    axe* fireaxe = nullptr;
    GameObject* blade = nullptr;
    Animator* ani = nullptr;

    AxeRig() : PlayerRig<>(axe_only()) {
        // Both calls go to the one shared registry and run again for each rig, eight times in the
        // stance test alone, so registering a type that is already known has to stay harmless.
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        {
            Scene::BuildScope build(scene);
            fireaxe = &axe_obj->add_component<axe>();
            fireaxe->player = Ref<GameObject>(player);
            fireaxe->Cam = Ref<GameObject>(&scene.create_object("Cam", axe_obj));
            ani = &axe_obj->add_component<Animator>();
            fireaxe->ani = Ref<Animator>(ani);
            fireaxe->Shoot_start_point = Ref<GameObject>(&scene.create_object("Head", axe_obj));
            GameObject& carrier = scene.create_template("SwingSound");
            carrier.add_component<AudioSource>();
            fireaxe->Clip_on_point = Ref<GameObject>(&carrier);
            fireaxe->axe_hit_sound = test_clip("swing");
            blade = &scene.create_object("Blade", axe_obj);
            // The blade starts off because the tests read its active flag as the swing's hit
            // window: on means the blow can land, off means it can't.
            blade->set_active(false);
            fireaxe->hit_collider = Ref<GameObject>(blade);
            fireaxe->idle_cam = {0, 0, 0};
            fireaxe->aim_cam = {0, 0, 0.1f};
            fireaxe->run_cam = {0, -0.1f, 0};
        }
        // One frame has already run when a test body starts, so a test's own frame counts begin
        // after the axe's first frame.
        frames(1);
    }
    // Static because the result is an argument to the base class constructor, which runs before
    // any member of this rig exists.
    static RigOptions axe_only() {
        RigOptions o;
        o.rifle = false;
        o.axe = true;
        return o;
    }
    int code() const { return ani->get_integer("axe"); }
    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
    // Counts the plays of the "swing" clip recorded so far and never resets, so a test that goes
    // on after an earlier swing has to compare against a count taken beforehand.
    int swing_sounds() { return static_cast<int>(audio().count(AudioEvent::Kind::play, "swing")); }
};

struct AxeCodeCase {
    const char* name;
    K keys;
    int code;
    float speed;  // k_unchanged: no row wrote it
    bool swings;
};
// Written to weapon_speed before the frames run, so finding it afterwards means that nothing set
// the speed. It has to differ from the real speeds in the table, 1.0 and 0.5.
constexpr float k_unchanged = 0.123f;

// Every row gets a new rig, so no swing or animator value carries over from the row before.
TEST(Axe, EachStanceGivesItsCode) {
    const Key W = Key::w, C = Key::c, Shift = Key::left_shift, Fire = Key::mouse0, Aim = Key::mouse1;
    const AxeCodeCase cases[] = {
        {"standing", {}, 0, k_unchanged, false},
        {"walking", {W}, 1, 1.0f, false},
        {"crouch walking", {C, W}, 1, 0.5f, false},
        {"walking aimed", {W, Aim}, 1, 1.0f, false},
        {"running", {Shift, W}, 2, k_unchanged, false},
        {"fire while running swings not", {Shift, W, Fire}, 2, k_unchanged, false},
        {"standing aimed sets no code", {Aim}, 9, k_unchanged, false},
        {"fire swings", {Fire}, 3, k_unchanged, true},
    };
    for (const AxeCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AxeRig rig;
        // 9 is a marker that no stance writes: the other rows expect 0 to 3. The row for standing
        // aimed expects to find 9 still there, which shows that the axe left the code alone.
        rig.ani->set_integer("axe", 9);
        rig.ani->set_float("weapon_speed", k_unchanged);
        rig.hold(c.keys);
        // Four frames are 0.08 s: enough for a press to start its swing and for the sound to
        // follow a frame later, yet short enough that in_shoot is still true when it is checked.
        rig.frames(4);
        EXPECT_EQ(rig.code(), c.code);
        EXPECT_FLOAT_EQ(rig.ani->get_float("weapon_speed"), c.speed);
        EXPECT_EQ(rig.fireaxe->in_shoot, c.swings);
        EXPECT_EQ(rig.swing_sounds(), c.swings ? 1 : 0);
    }
}

TEST(Axe, AHeldButtonSwingsWithoutPauseAndTheBladeIsLiveForTheLastPartOfEachSwing) {
    AxeRig rig;
    rig.hold({Key::mouse0});
    // Frame by frame: when the blade goes on and off, and the code.
    std::vector<double> on, off;
    // False matches the blade's state at the start, so the first switch-on is recorded as an edge.
    // It also means that every entry in off has its partner at the same index in on.
    bool was = false;
    double pressed = rig.scene.time().time();
    for (int i = 0; i < 150; ++i) {  // 3 s
        rig.frames(1);
        // The blade is sampled once after each frame, so the recorded times fall on whole frames
        // of 0.02 s. That is why the tolerance below for a single wait is 0.021, one frame and a
        // little over.
        const bool now = rig.blade->active_self();
        if (now && !was) on.push_back(rig.scene.time().time());
        if (!now && was) off.push_back(rig.scene.time().time());
        was = now;
        // The first two frames are left out because the swing needs them to start. From the third
        // on the code has to stay 3, also across the change from one swing to the next.
        if (i >= 2) {
            EXPECT_EQ(rig.code(), 3) << "at frame " << i;
        }
    }
    // These have to be ASSERTs, since on[0] is read next. One entry fewer is allowed in off
    // because the loop may end while the blade is live.
    ASSERT_GE(on.size(), 4u);
    ASSERT_GE(off.size(), 3u);
    // The first swing starts the frame after the press, its sound a frame later.
    EXPECT_NEAR(on[0] - pressed, 0.02 + 0.02 + axe::k_wind_up, 0.021);
    for (size_t i = 0; i < off.size(); ++i) EXPECT_NEAR(off[i] - on[i], axe::k_blade_time, 0.021) << "swing " << i;
    // From one switch-on to the next there is just the blade time and the next wind-up, so a pause
    // between swings would show here. Two waits add up, hence a tolerance of two frames, 0.041.
    for (size_t i = 1; i < on.size(); ++i)
        EXPECT_NEAR(on[i] - on[i - 1], axe::k_wind_up + axe::k_blade_time, 0.041) << "swing " << i;
    // The sound comes before the wind-up and the blade goes live after it. If the 150 frames ended
    // between the two, there would be one sound more than entries in on, so check this when
    // changing the loop's length or the axe's timings.
    EXPECT_EQ(rig.swing_sounds(), static_cast<int>(on.size())) << "one swing sound per swing";

    // Let go: the swing under way ends, and no other follows.
    rig.hold({});
    // 40 frames are 0.8 s, which has to cover what is left of the swing under way.
    rig.frames(40);
    EXPECT_FALSE(rig.fireaxe->in_shoot);
    EXPECT_FALSE(rig.blade->active_self());
    EXPECT_EQ(rig.code(), 0);
}

TEST(Axe, PutAwayInTheMiddleOfASwingItSwingsAgainWhenDrawn) {
    AxeRig rig;
    rig.hold({Key::mouse0});
    // 0.2 s brings the swing to its live part. The ASSERT that follows makes sure the axe is put
    // away with the blade on, the state that could be left behind.
    rig.frames(10);
    ASSERT_TRUE(rig.blade->active_self());
    rig.pc->exit_weapons();
    EXPECT_EQ(rig.code(), -1) << "put away";
    // The button is let go before the axe is drawn again; otherwise a new swing could start at
    // once and hide whether the old one was cleared.
    rig.hold({});
    rig.frames(60);
    rig.axe_obj->set_active(true);
    rig.frames(1);
    EXPECT_FALSE(rig.fireaxe->in_shoot);
    EXPECT_FALSE(rig.blade->active_self()) << "the abandoned swing leaves no live blade";
    // The abandoned swing has already played its sound, so the new one is measured as a difference
    // from this count.
    const int sounds = rig.swing_sounds();
    rig.hold({Key::mouse0});
    rig.frames(10);
    EXPECT_TRUE(rig.blade->active_self());
    EXPECT_EQ(rig.swing_sounds(), sounds + 1);
    EXPECT_EQ(rig.ammo->text, " & ") << "the axe's read-out";
}

// ---- the blade ---------------------------------------------------------------------

class Blade : public HitsFixture {};

// A blade (a trigger on a kinematic body, switched off) 1 m up, the pools
// with three effects of each kind, and whatever a case puts in front of it.
struct BladeWorld : EffectScene {
    GameObject* blade = nullptr;
    crowbar_hit* hit = nullptr;
    GameObject* bunny = nullptr;

    // The blade's box reaches from z -0.15 to 0.15 and a target's near face is at 0.25 - 0.15 =
    // 0.10, so they overlap by 0.05 m as soon as the blade is switched on. Changing either size or
    // position can lose the touch.
    BladeWorld() {
        PhysicsWorld::of(scene);
        recyle_inst& p = pools();
        p.stone_particles = effects("stone", 3);
        p.dirt_particles = effects("dirt", 3);
        p.wood_particles = effects("wood", 3);
        p.metall_particles = effects("metall", 3);
        p.blood_particle = effects("blood", 3);
        p.stone_particles_count = p.dirt_particles_count = p.wood_particles_count = p.metall_particles_count =
            p.blood__particle_count = 1;

        blade = &scene.create_object("Blade");
        blade->transform().set_position({0, 1, 0});
        // Switched off before its collider is added, so no touch can begin until swing() turns it
        // on.
        blade->set_active(false);
        auto& box = blade->add_component<BoxCollider>();
        box.set_size({0.1f, 0.3f, 0.3f});
        box.set_trigger(true);
        blade->add_component<RigidBody>().set_kinematic(true);
        hit = &blade->add_component<crowbar_hit>();
        hit->dmg = 25;

        bunny = &scene.create_object("Bunny");
        bunny->set_active(false);  // only its health is used
        // More than any case takes away: the heaviest blow, to the head, costs 200.
        bunny->add_component<killer_bunny>().health = 1000;
    }
    int bunny_health() const { return bunny->get_component<killer_bunny>()->health; }

    // A box just in front of the blade, touching it.
    GameObject& target(const std::string& tag, bool body, bool kinematic = false) {
        GameObject& o = scene.create_object("Target");
        o.set_tag(tag);
        o.transform().set_position({0, 1, 0.25f});
        o.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.3f});
        // Without a body the target is a bare collider, and the kinematic argument has no effect.
        if (body) {
            auto& rb = o.add_component<RigidBody>();
            rb.set_mass(1);
            // With gravity off only a blow can set the target moving, which lets some cases expect
            // a velocity of exactly zero.
            rb.set_use_gravity(false);
            rb.set_kinematic(kinematic);
        }
        return o;
    }
    // One swing's hit window: the blade on for a few frames, then off.
    void swing(int frames = 5) {
        blade->set_active(true);
        for (int i = 0; i < frames; ++i) scene.frame(k_dt);
        blade->set_active(false);
        // This frame with the blade off separates one touch from the next; the crate test swings
        // twice and expects a blow from each.
        scene.frame(k_dt);
    }
    std::vector<std::string> effects_played() {
        // The list covers the whole test and not just the last swing: the crate test reads one
        // "wood" after its first blow and two after its second. Cutting a single character works
        // while element numbers have one digit, as with the three effects of each kind here.
        std::vector<std::string> out;
        for (const std::string& c : plays())
            out.push_back(c.substr(0, c.size() - 1));  // the kind, without the element's number
        return out;
    }
};

struct BladeCase {
    const char* name;
    std::function<void(BladeWorld&)> setup;
    std::vector<std::string> effects;
    std::function<void(BladeWorld&)> check;
};

using S = std::vector<std::string>;

TEST_F(Blade, EachTagGetsItsBlow) {
    const BladeCase cases[] = {
        {"a body zone takes dmg",
         [](BladeWorld& w) {
             w.target("body", true, true).add_component<bunny_receive_dmg>().bunny_main = Ref<GameObject>(w.bunny);
         },
         S{"blood"}, [](BladeWorld& w) { EXPECT_EQ(w.bunny_health(), 1000 - 25); }},
        {"a head zone takes four times dmg (which the head doubles again)",
         [](BladeWorld& w) {
             auto& zone = w.target("body", true, true).add_component<bunny_receive_dmg>();
             zone.bunny_main = Ref<GameObject>(w.bunny);
             zone.is_head = true;
             // Well above the 200 this blow takes, so the head stays whole and the remainder can
             // be read afterwards.
             zone.head_break_force = 1000;
         },
         S{"blood"},
         [](BladeWorld& w) {
             // 4 x 25 = 100 from the blade, doubled by the head to 200, leaves 800. The same 200
             // comes off head_break_force.
             EXPECT_EQ(w.bunny_health(), 1000 - 2 * 100);
             EXPECT_EQ(w.scene.find("Target")->get_component<bunny_receive_dmg>()->head_break_force, 1000 - 2 * 100);
         }},
        {"a body without a damage zone gets nothing", [](BladeWorld& w) { w.target("body", true, true); }, S{},
         [](BladeWorld& w) { EXPECT_EQ(w.bunny_health(), 1000); }},
        {"metal is pushed away from the contact", [](BladeWorld& w) { w.target("metall", true); }, S{"metall"},
         [](BladeWorld& w) {
             const Vector3 v = w.scene.find("Target")->get_component<RigidBody>()->velocity();
             // The target's centre lies at greater z than the contact, so a push away from the
             // blade has to give a positive z.
             EXPECT_GT(v.z, 0.1f) << v;
         }},
        {"stone", [](BladeWorld& w) { w.target("stone", false); }, S{"stone"}, nullptr},
        {"dirt", [](BladeWorld& w) { w.target("dirt", false); }, S{"dirt"}, nullptr},
        {"untagged gets nothing", [](BladeWorld& w) { w.target("Untagged", true); }, S{},
         [](BladeWorld& w) { EXPECT_EQ(w.scene.find("Target")->get_component<RigidBody>()->velocity(), Vector3::zero()); }},
        {"glass gets nothing from the blade", [](BladeWorld& w) { w.target("glass", false); }, S{}, nullptr},
        {"wood without a prop: the effect only", [](BladeWorld& w) { w.target("wood", true); }, S{"wood"},
         [](BladeWorld& w) { EXPECT_EQ(w.scene.find("Target")->get_component<RigidBody>()->velocity(), Vector3::zero()); }},
        {"a prop without a body: the effect only",
         [](BladeWorld& w) { w.target("wood", false).add_component<destory_simple>().current_health = 10; }, S{"wood"},
         [](BladeWorld& w) { EXPECT_EQ(w.scene.find("Target")->get_component<destory_simple>()->current_health, 10); }},
    };
    for (const BladeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BladeWorld w;
        c.setup(w);
        // The target spends one frame in the world with the blade still off, so the touch begins
        // inside swing().
        w.scene.frame(k_dt);
        w.plays();
        w.swing();
        EXPECT_EQ(w.effects_played(), c.effects);
        // A row with nothing more to check passes nullptr, which leaves an empty function that
        // must not be called.
        if (c.check) c.check(w);
        // The effect sits at the contact, on the blade's side of the target.
        if (!c.effects.empty()) {
            const recyle_inst& p = *w.scene.find_with_tag(k_effect_pools_tag)->get_component<recyle_inst>();
            // Any kind not named here falls through to the stone pool, so a new kind of effect
            // needs its own branch.
            const std::vector<Ref<GameObject>>* pool = c.effects[0] == "blood"    ? &p.blood_particle
                                                       : c.effects[0] == "metall" ? &p.metall_particles
                                                       : c.effects[0] == "wood"   ? &p.wood_particles
                                                       : c.effects[0] == "dirt"   ? &p.dirt_particles
                                                                                  : &p.stone_particles;
            // The first blow in a new world uses element 0 of its pool. The expected z of 0.1 is
            // the target's near face, and the tolerance of 0.06 takes in the whole overlap, up to
            // 0.15.
            expect_near((*pool)[0]->transform().position(), {0, 1, 0.1f}, 0.06f, "the effect at the contact");
        }
    }
}

TEST_F(Blade, ATouchThatLastsIsOneBlowAndAWoodenPropBreaksOnlyBelowZero) {
    BladeWorld w;
    GameObject& crate = w.target("wood", true);
    auto& prop = crate.add_component<destory_simple>();
    prop.current_health = 10;
    // Equal to the crate's health, so one blow lands exactly on 0, the edge between standing and
    // broken.
    w.hit->dmg = 10;
    w.scene.frame(k_dt);
    w.plays();
    // If each frame of contact counted as a blow, the second would already take the crate to -10
    // and break it.
    w.swing(20);  // the blade stays in the crate for 20 frames
    EXPECT_EQ(prop.current_health, 0) << "one blow for one touch";
    EXPECT_EQ(w.effects_played(), S{"wood"});
    EXPECT_TRUE(crate.active_self()) << "0 is not below 0";
    EXPECT_GT(crate.get_component<RigidBody>()->velocity().z, 0.05f) << "pushed";

    // A second blow takes it to -10: it breaks and is gone at the end of that frame.
    const Ref<GameObject> ref(&crate);
    // The first blow pushed the crate away, so it is stopped and put back where the blade reaches
    // it.
    crate.get_component<RigidBody>()->set_velocity(Vector3::zero());
    crate.transform().set_position({0, 1, 0.25f});
    w.swing();
    // The object is destroyed by now, so crate and prop must not be used past this point; only the
    // Ref can still be asked.
    EXPECT_FALSE(ref) << "broken below 0";
    EXPECT_EQ(w.effects_played(), (S{"wood", "wood"})) << "one effect per blow";
}

TEST_F(Blade, APetrolCanGoesUp) {
    BladeWorld w;
    GameObject& can = w.target("petrol", true);
    can.add_component<petrol_can>();
    w.scene.frame(k_dt);
    w.plays();
    const Ref<GameObject> ref(&can);
    // One blow of the default 25 has to be enough, as neither the can nor the damage is adjusted
    // here.
    w.swing();
    EXPECT_EQ(w.effects_played(), S{"metall"});
    EXPECT_FALSE(ref) << "the can went up";
}

TEST_F(Blade, ABladeWithoutAColliderIsSaidAtLoad) {
    // A bare scene, because the blade that BladeWorld builds already has a collider.
    Scene s;
    const LoadResult r = load_level_text(s, R"({"objects": [
        {"name": "Effects", "tag": "rycle", "components": [{"type": "recyle_inst"}]},
        {"name": "Blade",
         "components": [{"type": "crowbar_hit", "dmg": 10}]}]})",
                                         "blade.json");
    // The missing collider is only a warning: the level still has to load.
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> about_blade;
    for (const std::string& w : r.warnings)
        if (w.find("/Blade") != std::string::npos) about_blade.push_back(w);
    // Comparing the whole list also rules out a second warning about the blade. The 4 is the line
    // of the crowbar_hit component within the level text, so rewrapping that text changes the
    // expected message.
    EXPECT_EQ(about_blade, std::vector<std::string>{
                               "blade.json:4: /Blade: crowbar_hit: the blade has no collider on its object; the axe hits nothing"});
}

}  // namespace
