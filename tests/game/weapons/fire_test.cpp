// The rifle and the pistol firing for real on a player rig: the fire and
// reload sequences, the shell, flash and sound copies, the attachment parts
// and the views they give. Shots are read from the shot queue between
// frames (registered after the updates, they wait there for the next pass).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/null_audio_backend.h"
#include "engine/core/log.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/screen_anchor.h"
#include "engine/render/text_mesh.h"
#include "engine/engine_components.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"
#include "game/hits/shoot_handle.h"
#include "game/weapons/laser_script.h"
#include "game/weapons/muzzle_flash.h"
#include "game/weapons/scope_zoom.h"
#include "game/weapons/shell_clatter.h"
#include "tests/game/common/player_rig.h"

using namespace warren;
using namespace warren::test;

namespace {

using K = std::vector<Key>;
// Key sets handed to hold. A call states the whole set held from then on, so none lets go of
// everything, and keeping the trigger down during another press means naming both keys in one set.
const K none{}, Fire{Key::mouse0}, Aim{Key::mouse1}, Reload{Key::r};

// A copy of one queued record with the number of the frame after which it was seen. The frame
// number lets tests check the spacing between shots, which the record alone is not used for.
struct Shot {
    shoot_handle::add_shoot record;
    int frame;
};

// The rig with its shot queue, a flash, a sound carrier and a 1 kg shell.
struct Armoury : PlayerRig<> {
    // The component is added to the base rig's shots object. The three objects below are templates
    // made in the scene, so tests must look for their copies, not for these pointers.
    shoot_handle* queue = nullptr;
    GameObject* flash = nullptr;
    GameObject* carrier = nullptr;
    GameObject* shell = nullptr;
    // Grows over the whole life of the rig and is never emptied here, so a test that wants new
    // shots compares the size before and after a step.
    std::vector<Shot> fired;
    int frame_no = 0;

    // The base rig is built first, because the shot object and both guns must exist below. The
    // options choose which weapon a test uses, but both gun pointers are dereferenced in the loop,
    // so neither may be null even when its option is false.
    explicit Armoury(RigOptions o = {}) : PlayerRig(o) {
        // Copies of the templates need every type registered.
        static const bool registered = [] {
            // The static initialiser runs this lambda once per process, at the first rig built,
            // and later rigs skip it. It has to stay ahead of the templates made below.
            register_engine_components(ComponentRegistry::instance());
            register_game_components(ComponentRegistry::instance());
            return true;
        }();
        (void)registered;
        queue = &shots->add_component<shoot_handle>();
        flash = &scene.create_template("Flash");
        auto& mf = flash->add_component<muzzle_flash>();
        // With these budgets and steps a copy grows for two frames, shrinks in the third and is
        // gone in the fourth. A test that looks for the flash has to do so soon after the shot.
        mf.increase_time = 0.5f;
        mf.decrease_time = 0.5f;
        mf.step_size_increase = mf.step_size_decrease = 0.25f;
        carrier = &scene.create_template("Carrier");
        carrier->add_component<AudioSource>();
        shell = &scene.create_template("Shell");
        shell->add_component<SphereCollider>().set_radius(0.01f);
        // At 1 kg an impulse equals the change of velocity in number, so the ejection test can
        // compare the two directly.
        shell->add_component<RigidBody>().set_mass(1);
        for (firearm* gun : {static_cast<firearm*>(rifle), static_cast<firearm*>(pistol)}) {
            gun->muzzle = Ref<GameObject>(flash);
            gun->Clip_on_point = Ref<GameObject>(carrier);
            gun->bullet_shell = Ref<GameObject>(shell);
            GameObject& port = scene.create_object("Port", &gun->game_object());
            // The port is set off from the gun and turned by 30 degrees, so its right and up axes
            // differ from the gun's. An ejection along the wrong object's axes would then show up
            // in the velocity check.
            port.transform().set_local_position({0.1f, 0, 0.3f});
            port.transform().set_local_euler_angles({0, 30, 0});
            gun->Bullet_shell_output = Ref<GameObject>(&port);
            gun->shoot_sound = test_clip("shot");
            gun->silence_shoot_sound = test_clip("silenced");
            gun->reload_empty = test_clip("reload_empty");
            gun->reload_unempty = test_clip("reload_unempty");
            // Read back as the dmg of the queued record in the semi-automatic test.
            gun->Joule = 25;
        }
    }
    // Runs the frames one at a time and reads the queue after each, because a record waits there
    // only until the next pass. Running several frames before reading would lose shots, and
    // reading twice in a frame would count them double. The counter rises before the copy, so the
    // first frame is number 1.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            scene.frame(k_step);
            ++frame_no;
            for (const auto& s : queue->pending()) fired.push_back({s, frame_no});
        }
    }
    // The recorder keeps its events until clear_events is called, so a test that wants the sounds
    // of one action clears it just before.
    NullAudioBackend& audio() { return *scene.service<AudioSystem>().recorder(); }
    firearm& gun(bool pistol_) { return pistol_ ? static_cast<firearm&>(*pistol) : *rifle; }
};

// ---- the fire sequence ---------------------------------------------------------------------

TEST(FireSequence, SemiAutomaticFiresOncePerPress) {
    for (const bool pistol : {false, true}) {
        SCOPED_TRACE(pistol ? "old_pistol" : "assault57");
        Armoury rig({.rifle = !pistol, .pistol = pistol});
        firearm& gun = rig.gun(pistol);
        gun.full_auto = false;
        // A single round, so the same shot also shows the magazine reaching 0 while the trigger is
        // still down. Semi-automatic fire finishes its cycle even then, unlike the automatic case
        // further down.
        gun.magazine_current = 1;
        gun.spread_height = 0.4f;
        rig.step(2);
        rig.hold(Fire);
        // The trigger is seen in this frame, but the record appears in a later one. That is why
        // the tests that need a shot step at least twice after the press.
        rig.step(1);
        EXPECT_TRUE(rig.fired.empty()) << "never inside the frame that pulled the trigger";
        rig.step(20);
        ASSERT_EQ(rig.fired.size(), 1u);
        EXPECT_EQ(gun.magazine_current, 0);
        EXPECT_TRUE(gun.finished_shoot);
        EXPECT_TRUE(gun.in_shoot) << "held";
        // One shot adds one spread_height to the spread, here 0 + 0.4. It stays there while the
        // trigger is held and goes back to 0 in the frame after the release.
        EXPECT_FLOAT_EQ(gun.current_spread, 0.4f);
        EXPECT_EQ(rig.fired[0].record.dmg, 25);
        rig.hold(none);
        rig.step(1);
        EXPECT_FALSE(gun.in_shoot);
        EXPECT_EQ(gun.current_spread, 0);
    }
}

// Checks origin and direction against the camera as it stands after the shot, so the comparison
// only holds if nothing turns the camera between the shot and the reading.
TEST(FireSequence, ShotGoesFromTheAimCameraAlongItsSpreadForward) {
    Armoury rig;
    // Pitch and yaw together keep the camera off the world axes, so a shot sent along plain +z
    // would fail the direction check.
    rig.pivot->transform().set_local_euler_angles({10, 30, 0});
    rig.rifle->spread_height = 0;  // no spread: the camera's own forward
    rig.rifle->full_auto = false;
    rig.step(2);
    rig.pc->set_enabled(false);  // the view holds still and keeps the kick to be read
    rig.hold(Fire);
    rig.step(3);
    ASSERT_EQ(rig.fired.size(), 1u);
    const Transform& cam = rig.rifle->Cam->transform();
    const Vector3 d = rig.fired[0].record.rot, o = rig.fired[0].record.pos;
    EXPECT_NEAR((d - cam.forward()).magnitude(), 0, 1e-5f) << d;
    EXPECT_NEAR((o - cam.position()).magnitude(), 0, 1e-5f) << o;
}

// At 0.1 s a shot the wait is 5 frames of 0.02 s, so three rounds are gone well inside the 60
// frames (1.2 s). The remaining frames show that the held trigger fires nothing more from an empty
// magazine.
TEST(FireSequence, AutomaticChainsEveryFirerateWhileHeldAndStopsOnTheLastRound) {
    Armoury rig;
    firearm& gun = *rig.rifle;
    gun.full_auto = true;
    gun.firerate = 0.1f;
    gun.spread_height = 0.25f;
    gun.magazine_current = 3;
    gun.stored_bullets = 5;
    rig.step(2);
    rig.hold(Fire);
    // Sampled in the frame in which a shot appears, giving the spread as each shot left it.
    // Reading it after the loop would show only the last value.
    std::vector<float> spreads;
    for (int i = 0; i < 60; ++i) {
        const size_t before = rig.fired.size();
        rig.step(1);
        if (rig.fired.size() > before) spreads.push_back(gun.current_spread);
    }
    ASSERT_EQ(rig.fired.size(), 3u);
    // A lower bound only: a wait can end no earlier than its time but is rounded up to whole
    // frames. The small tolerance takes up float error in 5 × 0.02 against 0.1.
    for (size_t i = 1; i < rig.fired.size(); ++i)
        EXPECT_GE((rig.fired[i].frame - rig.fired[i - 1].frame) * k_step, gun.firerate - 1e-4f) << "shot " << i;
    // Each shot adds spread_height, so the values are 1, 2 and 3 times 0.25. Quarters are exact in
    // binary floating point, which allows the plain comparison of the two vectors.
    EXPECT_EQ(spreads, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(gun.magazine_current, 0);
    EXPECT_FALSE(gun.finished_shoot) << "the last round went with the trigger held";
    EXPECT_TRUE(gun.in_shoot);

    rig.hold(K{Key::mouse0, Key::r});  // a reload ends the cycle, but only a release frees the trigger
    rig.step(2);
    rig.hold(Fire);
    // 100 frames are 2 s, longer than the rifle's empty reload of about 1.8 s. All 5 stored rounds
    // move over, yet no shot follows, because in_shoot is still set from the first press.
    rig.step(100);
    EXPECT_EQ(gun.magazine_current, 5);
    EXPECT_TRUE(gun.finished_shoot);
    EXPECT_TRUE(gun.in_shoot) << "still held";
    EXPECT_EQ(rig.fired.size(), 3u);
    rig.hold(none);
    rig.step(1);
    EXPECT_FALSE(gun.in_shoot);
    rig.hold(Fire);
    // Three frames are enough for the first shot of a new press but shorter than the 5-frame wait,
    // so exactly one more record is expected.
    rig.step(3);
    EXPECT_EQ(rig.fired.size(), 4u) << "fires again after the release";
}

// An automatic shot is queued at the start of its cycle, and its round is taken from the magazine
// only when the firerate wait is over. Letting go in between must not cancel that second half, or
// the shot would cost nothing.
TEST(FireSequence, ReleasedDuringTheWaitTheRoundIsStillSpentAndTheCycleEnds) {
    Armoury rig;
    firearm& gun = *rig.rifle;
    gun.full_auto = true;
    gun.firerate = 0.2f;
    gun.magazine_current = 10;
    rig.step(2);
    rig.hold(Fire);
    rig.step(2);
    ASSERT_EQ(rig.fired.size(), 1u);
    EXPECT_EQ(gun.magazine_current, 10) << "spent at the end of the wait";
    rig.hold(none);
    // The wait is 0.2 s, or 10 frames. Three frames after the release it is still running, and the
    // 10 after that take it past its end, where 10 rounds become 9 and no second shot is chained.
    rig.step(3);
    EXPECT_EQ(gun.magazine_current, 10);
    rig.step(10);
    EXPECT_EQ(gun.magazine_current, 9);
    EXPECT_TRUE(gun.finished_shoot);
    EXPECT_FALSE(gun.in_shoot);
    EXPECT_EQ(rig.fired.size(), 1u);
}

// Compares a bare gun with a fitted one by ratio, since the kick and the spread are drawn at
// random and have no fixed expected value.
TEST(FireSequence, ASuppressorCutsTheKickToAThirdAndTheSpreadToTwoThirds) {
    struct Case { const char* name; bool pistol; void (*fit)(Armoury&); bool quiet; };
    // Each suppressor flag of both guns has its own row. A scope and a laser are there as
    // counter-examples, so that a gun which went quiet for just any fitted part would fail.
    const Case cases[] = {
        {"rifle, suppressor_a", false, [](Armoury& r) { r.rifle->fitted.suppressor_a = true; }, true},
        {"rifle, suppressor_mac10", false, [](Armoury& r) { r.rifle->fitted.suppressor_b = true; }, true},
        {"rifle, suppressor_c", false, [](Armoury& r) { r.rifle->fitted.suppressor_c = true; }, true},
        {"rifle, suppressor_d", false, [](Armoury& r) { r.rifle->fitted.suppressor_d = true; }, true},
        {"rifle, a scope is no suppressor", false, [](Armoury& r) { r.rifle->fitted.scope_a = true; }, false},
        {"pistol, suppressor_a", true, [](Armoury& r) { r.pistol->fitted.suppressor_a = true; }, true},
        {"pistol, suppressor_c", true, [](Armoury& r) { r.pistol->fitted.suppressor_c = true; }, true},
        {"pistol, suppressor_d", true, [](Armoury& r) { r.pistol->fitted.suppressor_d = true; }, true},
        {"pistol, a laser is no suppressor", true, [](Armoury& r) { r.pistol->fitted.laser_a = true; }, false},
    };
    // The vertical and horizontal kick, the two spread offsets across the camera's view, and the
    // names of the clips played, joined together.
    struct Seen { float v, h, a, b; std::string sound; };
    // Builds a new rig for each call, so that both runs begin at the same seed and make the same
    // draws. Any extra random draw on only one of the two paths would break the ratios below.
    const auto fire_once = [](bool pistol, void (*fit)(Armoury&)) {
        Armoury rig({.rifle = !pistol, .pistol = pistol});
        firearm& gun = rig.gun(pistol);
        gun.full_auto = false;
        gun.spread_height = 2;
        gun.vertical_force = 3;
        gun.horizontal_force = 1.5f;
        if (fit) fit(rig);
        rig.step(2);
        rig.pc->set_enabled(false);  // keeps the kick where the shot left it
        // Drops whatever was recorded while the rig settled, so the sound string holds nothing but
        // what the shot played.
        rig.audio().clear_events();
        rig.hold(Fire);
        rig.step(3);
        EXPECT_EQ(rig.fired.size(), 1u);
        // Turned into the camera's own space, the direction's x and y are the spread offsets with
        // their signs reversed. The ratio check relies on the direction not being normalised, as
        // scaling to unit length would make it non-linear. The empty case is guarded because the
        // expectation above does not stop the lambda.
        const Vector3 local = rig.fired.empty() ? Vector3{} : gun.Cam->transform().inverse_transform_direction(rig.fired[0].record.rot);
        std::string sound;
        // Joining the names also catches a double play: two sounds would give shotshot, which
        // matches neither expected name.
        for (const AudioEvent& e : rig.audio().events(AudioEvent::Kind::play)) sound += e.clip;
        return Seen{rig.pc->vertical_float_spread, rig.pc->horizontal_float_spread, -local.x, -local.y, sound};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen bare = fire_once(c.pistol, nullptr);  // the same draws: the same seed, the same calls
        const Seen fitted = fire_once(c.pistol, c.fit);
        // The vertical kick goes one way only, from -3 to 0, while the horizontal kick and both
        // spread offsets may take either sign within their limits.
        EXPECT_LE(bare.v, 0);
        EXPECT_GE(bare.v, -3);
        EXPECT_LE(std::abs(bare.h), 1.5f);
        EXPECT_LE(std::abs(bare.a), 2);
        EXPECT_LE(std::abs(bare.b), 2);
        // A draw of 0 would meet the ratio check with any factor, so it has to be ruled out.
        EXPECT_NE(bare.a, 0);
        // For example, a vertical draw of -3 becomes -1 with a suppressor, and a spread offset of
        // 1.5 becomes 1. A part that is no suppressor leaves both factors at 1.
        const float kick = c.quiet ? 1.0f / 3 : 1, spread = c.quiet ? 2.0f / 3 : 1;
        EXPECT_NEAR(fitted.v, bare.v * kick, 1e-5f);
        EXPECT_NEAR(fitted.h, bare.h * kick, 1e-5f);
        EXPECT_NEAR(fitted.a, bare.a * spread, 1e-4f);
        EXPECT_NEAR(fitted.b, bare.b * spread, 1e-4f);
        EXPECT_EQ(bare.sound, "shot");
        EXPECT_EQ(fitted.sound, c.quiet ? "silenced" : "shot");
    }
}

// Looks at the copies in the very frame that fired. The shell has then not yet been through a
// physics step, so its place and velocity are still the ones it was given.
TEST(FireSequence, EachShotEjectsAShellShowsAFlashAndHangsItsSoundOnTheMuzzle) {
    Armoury rig;
    firearm& gun = *rig.rifle;
    gun.full_auto = false;
    GameObject& muzzle = *gun.Shoot_start_point;
    muzzle.transform().set_local_position({0, 0.1f, 0.6f});
    // A place that differs from the template's own, so the check after the shot shows that firing
    // wrote it to the template.
    gun.Bullet_shell_output_position = {0.5f, 0.5f, 0.5f};
    rig.step(2);
    rig.hold(Fire);
    rig.step(2);
    ASSERT_EQ(rig.fired.size(), 1u);
    EXPECT_EQ(rig.shell->transform().local_position(), gun.Bullet_shell_output_position) << "the template is put back first";

    const GameObject* shell = nullptr;
    const GameObject* flash = nullptr;
    // The templates carry the same names as their copies, so they are skipped by is_template. The
    // search covers only root objects, which also requires both copies to be unparented.
    for (const GameObject* o : rig.scene.roots()) {
        if (o->name() == "Shell" && !o->is_template()) shell = o;
        if (o->name() == "Flash" && !o->is_template()) flash = o;
    }
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(flash, nullptr);
    const Transform& port = gun.Bullet_shell_output->transform();
    EXPECT_NEAR((shell->transform().position() - port.position()).magnitude(), 0, 1e-4f);
    const Vector3 kick = port.right() + port.up();  // an impulse on 1 kg
    // One physics step under gravity would already change this by about 0.2 m/s (9.81 × 0.02), far
    // beyond the tolerance, so the check must come before the next frame.
    EXPECT_NEAR((shell->get_component<RigidBody>()->velocity() - kick).magnitude(), 0, 1e-4f);
    EXPECT_EQ(flash->get_component<muzzle_flash>()->origin, gun.Shoot_start_point);
    EXPECT_EQ(flash->transform().parent(), nullptr) << "the flash is a free object";

    // The sound copy is the muzzle's only child. Were the flash parented here as well, both the
    // count and child 0 below would be wrong.
    ASSERT_EQ(muzzle.transform().child_count(), 1u);
    const GameObject& sound = muzzle.transform().child(0).game_object();
    const AudioSource* source = sound.get_component<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip.name, "shot");
    // A shot carries to 100, while the reload sound made from the same template carries to 15. The
    // distance therefore has to be set on each copy when it is played.
    EXPECT_EQ(source->max_distance, 100);
    EXPECT_NEAR((sound.transform().position() - muzzle.transform().position()).magnitude(), 0, 1e-4f);
    EXPECT_EQ(rig.audio().count(AudioEvent::Kind::play, "shot"), 1u);
}

// ---- the reload sequence -------------------------------------------------------------------

TEST(ReloadSequence, MovesRoundsFromTheReserveAfterItsTime) {
    struct Case { bool pistol; int magazine, reserve, capacity, magazine_after, reserve_after; float seconds; int code; const char* sound; };
    // The rounds moved are the smaller of the free room and the reserve. With 12 of 30 and 50 in
    // reserve, 18 move, giving 30 and 32; with 25 of 30 and only 3 in reserve, all 3 move, giving
    // 28 and 0. An empty magazine selects a different time, code and sound from a partly filled
    // one.
    const Case cases[] = {
        {false, 0, 10, 30, 10, 0, 1.79968f, 3, "reload_empty"},
        {false, 12, 50, 30, 30, 32, 1.2581f, 5, "reload_unempty"},
        {false, 25, 10, 30, 30, 5, 1.2581f, 5, "reload_unempty"},
        {false, 25, 3, 30, 28, 0, 1.2581f, 5, "reload_unempty"},
        {true, 0, 24, 8, 8, 16, 1.16f, 11, "reload_empty"},
        {true, 3, 24, 8, 8, 19, 1.37f, 10, "reload_unempty"},
        {true, 3, 2, 8, 5, 0, 1.37f, 10, "reload_unempty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pistol ? "old_pistol " : "assault57 ") << c.magazine << " + " << c.reserve);
        Armoury rig({.rifle = !c.pistol, .pistol = c.pistol});
        firearm& gun = rig.gun(c.pistol);
        gun.magazine_max = c.capacity;
        gun.magazine_current = c.magazine;
        gun.stored_bullets = c.reserve;
        rig.step(2);
        // The key is down for a single frame. The reload has to run to its end with the key
        // already released.
        rig.hold(Reload);
        rig.step(1);
        rig.hold(none);
        EXPECT_TRUE(gun.in_reload);
        EXPECT_FLOAT_EQ(gun.reload_time, c.seconds);
        EXPECT_EQ(gun.ani->get_integer(gun.rules().code_parameter), c.code);
        EXPECT_EQ(rig.audio().count(AudioEvent::Kind::play, c.sound), 1u);
        const GameObject& carrier = gun.Shoot_start_point->transform().child(0).game_object();
        EXPECT_EQ(carrier.get_component<AudioSource>()->max_distance, 15);
        // The whole frames that fit in the reload time, less one to stay clear of its end. For
        // 1.2581 s that is 62 - 1 = 61 frames, or 1.22 s, with the rounds not yet moved. Three
        // more frames make 1.28 s, when the move must be done.
        const int before_end = static_cast<int>(c.seconds / k_step) - 1;
        rig.step(before_end);
        EXPECT_EQ(gun.magazine_current, c.magazine) << "not before its time";
        rig.step(3);
        EXPECT_FALSE(gun.in_reload);
        EXPECT_TRUE(gun.finished_shoot);
        EXPECT_EQ(gun.magazine_current, c.magazine_after);
        EXPECT_EQ(gun.stored_bullets, c.reserve_after);
    }
}

// ---- the muzzle flash ----------------------------------------------------------------------

TEST(MuzzleFlash, GrowsThenShrinksByFramesAndGoesWhenItsBudgetIsSpent) {
    // The scales seen after each frame the flash outlived.
    struct Case { float grow, shrink, step_grow, step_shrink; std::vector<float> scales; int frames_lived; };
    // Each step size is both the change of scale and the amount taken from the budget. In the
    // third row one frame grows, then 0.6 falls to 0.35, 0.1 and -0.15, and the frame that reaches
    // 0 or less removes the flash. That last frame counts as lived but leaves no scale, so each
    // list is one shorter than its frame count.
    const Case cases[] = {
        // from scale 1: grows by 0.25 twice, then shrinks from 1 + 0.25 (plus, not minus) by 0.25
        {0.5f, 0.75f, 0.25f, 0.25f, {1.25f, 1.5f, 1.25f, 1.0f}, 5},
        {0, 0.5f, 0.25f, 0.25f, {1.25f}, 2},
        {0.25f, 0.6f, 0.25f, 0.25f, {1.25f, 1.25f, 1.0f}, 4},  // below 0 once shrinking: gone
        {0.5f, 0, 0.25f, 0.25f, {}, 1},                         // no shrink budget: gone in its first frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grow << " / " << c.shrink);
        Armoury rig;
        rig.step(1);
        GameObject& t = rig.scene.create_template("Burst");
        auto& mf = t.add_component<muzzle_flash>();
        mf.increase_time = c.grow;
        mf.decrease_time = c.shrink;
        mf.step_size_increase = c.step_grow;
        mf.step_size_decrease = c.step_shrink;
        GameObject& muzzle = *rig.rifle->Shoot_start_point;
        // Placed away from the muzzle on purpose, so the position check in the loop shows that the
        // flash moves itself to its origin.
        GameObject& copy = rig.scene.instantiate(t, {5, 5, 5}, Quaternion::identity());
        copy.get_component<muzzle_flash>()->origin = Ref<GameObject>(&muzzle);
        // The reference turns false once the object is destroyed, after which copy must not be
        // touched. The loop therefore tests it again between the step and the first read.
        Ref<GameObject> alive(&copy);
        std::vector<float> scales;
        int lived = 0;
        // The cap of 20 frames ends the loop for a flash that never goes away, and the frame count
        // then fails the test instead of hanging it.
        while (alive && lived < 20) {
            rig.step(1);
            ++lived;
            if (!alive) break;  // gone at the end of the frame that spent the budget
            scales.push_back(copy.transform().local_scale().x);
            EXPECT_NEAR((copy.transform().position() - muzzle.transform().position()).magnitude(), 0, 1e-4f);
            EXPECT_NEAR((copy.transform().forward() - muzzle.transform().forward()).magnitude(), 0, 1e-4f) << "only rolled";
        }
        EXPECT_EQ(lived, c.frames_lived);
        EXPECT_EQ(scales, c.scales);
    }
}

// ---- attachments ---------------------------------------------------------------------------

// Every part, holder and extra sight object of the rifle as a child object.
struct Fitted : Armoury {
    // Kept in creation order, which shown() returns and the expected lists follow. Adding a part
    // in a different place in the constructor means reordering those lists.
    std::vector<std::pair<std::string, GameObject*>> named;
    GameObject* obj(const std::string& n) {
        for (auto& [name, o] : named) if (name == n) return o;
        return nullptr;
    }
    // Makes the child object, points the weapon's own field at it and files it under its name, so
    // that the component and the test look at the same object.
    GameObject& part(const std::string& name, Ref<GameObject>& field, GameObject& parent) {
        GameObject& o = scene.create_object(name, &parent);
        field = Ref<GameObject>(&o);
        named.emplace_back(name, &o);
        return o;
    }
    explicit Fitted(RigOptions o = {}) : Armoury(o) {
        assault57& r = *rifle;
        GameObject& m = *rifle_obj;
        part("Equipment_holder_a", r.Equipment_holder_a, m);
        part("Equipment_holder_b", r.Equipment_holder_b, m);
        const auto members = attachment_set<Ref<GameObject>>::members();
        // Member pointers and k_attachment_names share one index order, so a single loop fills
        // every part field with an object of the matching name.
        for (size_t i = 0; i < members.size(); ++i) part(k_attachment_names[i], r.parts.*members[i], m);
        part("red_dot_c_cam_obj", r.red_dot_c_cam_obj, m);
        part("red_dot_e_cam_obj", r.red_dot_e_cam_obj, m);
        part("scope_a_cam_obj", r.scope_a_cam_obj, m);
        part("scope_b_cam_obj", r.scope_b_cam_obj, m);
        part("scope_c_cam_obj", r.scope_c_cam_obj, m);
        // The two origins differ so that the muzzle point's position tells whether a suppressor
        // was taken into account. The pistol has its own pair for the same reason.
        r.shoot_origin_none_suppressor = {0, 0, 0.5f};
        r.shoot_origin_suppressor = {0, 0, 0.7f};
        old_pistol& p = *pistol;
        GameObject& pm = *pistol_obj;
        // The prefix keeps the pistol's parts apart from rifle parts of the same name, and shown()
        // uses it to choose the gun.
        part("p.Equipment_holder", p.Equipment_holder, pm);
        part("p.red_dot_a", p.parts.red_dot_a, pm);
        part("p.lamp_laser_a", p.parts.lamp_laser_a, pm);
        part("p.lamp_laser_b", p.parts.lamp_laser_b, pm);
        part("p.laser_a", p.parts.laser_a, pm);
        part("p.suppressor_a", p.parts.suppressor_a, pm);
        part("p.suppressor_c", p.parts.suppressor_c, pm);
        part("p.suppressor_d", p.parts.suppressor_d, pm);
        p.shoot_origin_none_suppressor = {0, 0, 0.2f};
        p.shoot_origin_suppressor = {0, 0, 0.35f};
    }
    // The names of the shown parts, in creation order.
    std::vector<std::string> shown(bool pistol_) {
        std::vector<std::string> out;
        // rfind with position 0 can only match at the start, so it tests for the prefix. Comparing
        // the result with the argument picks the pistol's names for true and the rifle's for
        // false.
        for (auto& [name, o] : named)
            if ((name.rfind("p.", 0) == 0) == pistol_ && o->active_self()) out.push_back(name);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST(Attachments, TheRifleShowsWhatItsFlagsSay) {
    struct Case { const char* name; std::vector<std::string> flags; Names shown; bool scope, suppressed; };
    // Each shown list is in creation order, so an extra sight object comes after a suppressor. The
    // scope flag is expected for red dots as well as for scopes, and a laser alone raises no rail
    // on the rifle.
    const Case cases[] = {
        {"no flags", {}, {}, false, false},
        {"laser only: no rail", {"laser_a"}, {"laser_a"}, false, false},
        {"a lamp raises rail b", {"lamp_laser_b"}, {"Equipment_holder_b", "lamp_laser_b"}, false, false},
        {"red dot c with its extra object", {"red_dot_c"}, {"Equipment_holder_a", "red_dot_c", "red_dot_c_cam_obj"}, true, false},
        {"scope b with suppressor c", {"scope_b", "suppressor_c"},
         {"Equipment_holder_a", "scope_b", "suppressor_c", "scope_b_cam_obj"}, true, true},
        {"the mac10 suppressor", {"suppressor_b"}, {"suppressor_b"}, false, true},
        {"everything", {"lamp_a", "red_dot_e", "scope_c", "suppressor_d"},
         {"Equipment_holder_a", "Equipment_holder_b", "lamp_a", "red_dot_e", "scope_c", "suppressor_d", "red_dot_e_cam_obj",
          "scope_c_cam_obj"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fitted rig;
        assault57& r = *rig.rifle;
        // Parts and rails begin shown, so a row passes only if whatever is not fitted gets hidden.
        // The extra sight objects begin hidden, because change_equipment raises them but does not
        // lower them again.
        for (auto& [name, o] : rig.named) o->set_active(name.find("cam_obj") != std::string::npos ? false : true);
        // The row's names are matched against k_attachment_names to find the flag. A name that is
        // not in that table sets nothing, so new rows must spell it exactly.
        const auto flags = attachment_set<bool>::members();
        for (const std::string& f : c.flags)
            for (size_t i = 0; i < flags.size(); ++i) if (f == k_attachment_names[i]) r.fitted.*flags[i] = true;
        r.change_equipment();
        EXPECT_EQ(rig.shown(false), c.shown);
        EXPECT_EQ(r.scope, c.scope);
        EXPECT_EQ(r.Shoot_start_point->transform().local_position(),
                  c.suppressed ? r.shoot_origin_suppressor : r.shoot_origin_none_suppressor);
    }
}

// Parts follow their flags at each change_equipment, but rails and extra sight objects, once
// raised, are lowered only by turn_off_weapon.
TEST(Attachments, RailsAndExtraSightObjectsStayUntilPutAway) {
    Fitted rig;
    assault57& r = *rig.rifle;
    rig.step(2);
    r.fitted.scope_a = r.fitted.lamp_a = true;
    r.change_equipment();
    r.fitted.scope_a = r.fitted.lamp_a = false;  // taken off again
    r.change_equipment();
    EXPECT_EQ(rig.shown(false), (Names{"Equipment_holder_a", "Equipment_holder_b", "scope_a_cam_obj"}));
    EXPECT_FALSE(r.scope);
    r.fitted.red_dot_a = true;
    r.turn_off_weapon();
    EXPECT_EQ(rig.shown(false), Names{});
    EXPECT_TRUE(r.fitted.red_dot_a) << "no flag changes";
    // Rail b returns although no lamp is fitted any more: a raised rail is remembered apart from
    // the part flags. The extra object of scope_a is not remembered in that way and stays hidden.
    r.change_equipment();
    EXPECT_EQ(rig.shown(false), (Names{"Equipment_holder_a", "Equipment_holder_b", "red_dot_a"}));
}

TEST(Attachments, ThePistolShowsWhatItsFlagsSay) {
    struct Case { const char* name; void (*fit)(old_pistol&); Names shown; bool suppressed; };
    // Unlike on the rifle, a laser does raise the pistol's rail. A suppressor needs no rail on
    // either gun.
    const Case cases[] = {
        {"no flags", [](old_pistol&) {}, {}, false},
        {"red dot on the rail", [](old_pistol& p) { p.fitted.red_dot_a = true; }, {"p.Equipment_holder", "p.red_dot_a"}, false},
        {"laser on the rail", [](old_pistol& p) { p.fitted.laser_a = true; }, {"p.Equipment_holder", "p.laser_a"}, false},
        {"suppressor without it", [](old_pistol& p) { p.fitted.suppressor_c = true; }, {"p.suppressor_c"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fitted rig({.rifle = false, .pistol = true});
        rig.step(2);
        c.fit(*rig.pistol);
        rig.pistol->change_equipment();
        EXPECT_EQ(rig.shown(true), c.shown);
        EXPECT_EQ(rig.pistol->Shoot_start_point->transform().local_position(),
                  c.suppressed ? rig.pistol->shoot_origin_suppressor : rig.pistol->shoot_origin_none_suppressor);
        // Putting the pistol away hides parts and rail together and sets the animator's integer to
        // -1.
        rig.pistol->turn_off_weapon();
        EXPECT_EQ(rig.shown(true), Names{});
        EXPECT_EQ(rig.pistol->ani->get_integer("old_pistol"), -1);
    }
}

// The flag is set while the rifle is put away, and no change_equipment is called here. Activating
// the object must be enough to bring both the part and the silenced sound into effect.
TEST(Attachments, DrawingTheWeaponShowsThePresetParts) {
    Fitted rig({.rifle = false});
    rig.rifle->fitted.suppressor_b = true;  // preset by the level
    rig.rifle_obj->set_active(true);
    rig.step(2);
    EXPECT_EQ(rig.shown(false), Names{"suppressor_b"});
    rig.rifle->full_auto = false;
    rig.pc->set_enabled(false);
    rig.hold(Fire);
    rig.step(3);
    EXPECT_EQ(rig.audio().count(AudioEvent::Kind::play, "silenced"), 1u);
}

TEST(AimViews, ASightPullsTheCameraToItsPlace) {
    struct Case { const char* name; bool pistol, reloading; Vector3 expected_first; };
    // The first frame's pull from the origin with t = 15 × 0.02 = 0.3: each step eases from where the last left it.
    const Vector3 idle{0.1f, 0, 0}, aim{0, 0.1f, 0}, sight{0, 0.2f, 0.3f};
    // One frame's pull covers 0.3 of the remaining way. From the origin towards idle, x goes from
    // 0 to 0.03; a second pull towards the sight then gives (0.021, 0.06, 0.09), the last row's
    // value. The order of the two pulls matters, since the later one weighs more.
    const auto ease = [](Vector3 p, Vector3 to) { return p + (to - p) * 0.3f; };
    const Case cases[] = {
        {"rifle scope b, aiming: never the plain aim place", false, false, ease({}, sight)},
        {"rifle scope b, reloading: idle only", false, true, ease({}, idle)},
        {"pistol red dot, aiming", true, false, ease({}, sight)},
        {"pistol red dot, reloading: idle and then the dot", true, true, ease(ease({}, idle), sight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fitted rig({.rifle = !c.pistol, .pistol = c.pistol});
        firearm& gun = rig.gun(c.pistol);
        gun.idle_cam = idle;
        gun.aim_cam = aim;
        if (c.pistol) {
            rig.pistol->fitted.red_dot_a = true;
            rig.pistol->red_dot_a_cam = sight;
        } else {
            rig.rifle->fitted.scope_b = true;
            rig.rifle->scope_b_cam = sight;
        }
        gun.change_equipment();
        rig.step(2);
        // The settling frames have already moved the camera, so it is put back at the origin,
        // where the expected values start.
        gun.Cam->transform().set_local_position({});
        // Set directly instead of through the reload key, so that the view alone is tested and no
        // reload timing comes into it.
        gun.in_reload = c.reloading;
        rig.hold(Aim);
        rig.step(1);
        const Vector3 p = gun.Cam->transform().local_position();
        EXPECT_NEAR((p - c.expected_first).magnitude(), 0, 1e-5f) << p;
    }
}

// Follows one zoom through aiming, release and sudden hiding, and also measures the drawn text,
// because narrowing the view would otherwise magnify a read-out attached to the camera.
TEST(AimViews, AScopeNarrowsTheViewWhileAimingAndGivesItBackWhenHidden) {
    Fitted rig;
    Camera& view = rig.pivot->add_component<Camera>();
    view.field_of_view = 70;
    GameObject& scope = *rig.obj("scope_b");
    // Hidden while the component is added and its fields are filled in.
    scope.set_active(false);
    auto& zoom = scope.add_component<scope_zoom>();
    zoom.weapon = Ref<GameObject>(rig.rifle_obj);
    zoom.view = Ref<Camera>(&view);
    zoom.field_of_view = 20;
    GameObject& hud = rig.scene.create_object("Hud", rig.pivot);
    // A starting scale other than 1 shows that the zoom multiplies the object's own scale and
    // later restores it, where writing a bare factor would fail.
    hud.transform().set_local_scale({2, 2, 2});
    zoom.screen_fixed = {Ref<GameObject>(&hud)};
    // A read-out in the corner of a phone's screen, held to its least height.
    rig.pivot->set_tag(k_main_camera_tag);
    auto drawn = std::make_shared<NullRenderBackend>();
    RenderSystem& rs = rig.scene.service<RenderSystem>();
    rs.set_backend(drawn);
    rs.set_screen_size(2340, 1080);
    // 420 pixels per inch is about 16.5 per millimetre, so the least height of 5.2 mm set below
    // comes to about 86 pixels.
    rig.scene.service<InputSystem>().set_pixels_per_mm(420 / 25.4f);
    GameObject& readout = rig.scene.create_object("Readout", &hud);
    auto& text = readout.add_component<TextMesh>();
    text.set_text("30 / 120");
    text.character_size = 0.016f;
    text.anchor = TextAnchor::lower_right;
    text.overlay = true;
    text.min_height_mm = 5.2f;
    auto& corner = readout.add_component<ScreenAnchor>();
    corner.anchor = {1, 0, 0.4f};
    corner.offset = {-0.012f, 0.012f, 0};
    // Projects the vertices of the last drawn frame through the view as it is now, so it has to be
    // called right after a step. The limits start reversed: if nothing was drawn the height comes
    // out negative and the first size check fails.
    auto on_screen = [&] {  // the read-out's lowest and highest corner in pixels
        Vector3 lo{1e9f, 1e9f, 0}, hi{-1e9f, -1e9f, 0};
        for (const ImmediateBatch& b : drawn->last.immediate)
            for (uint32_t i = b.first_index; b.object.get() == &readout && i < b.first_index + b.index_count; ++i) {
                Vector3 p = view.world_to_screen_point(drawn->last.vertices[drawn->last.indices[i]].position);
                // Depth is dropped so that the distances compared later are in pixels only.
                p.z = 0;
                lo = Vector3::min(lo, p);
                hi = Vector3::max(hi, p);
            }
        return std::make_pair(lo, hi);
    };
    rig.rifle->fitted.scope_b = true;
    rig.step(2);
    const auto wide = on_screen();
    EXPECT_GT(wide.second.y - wide.first.y, 0.5f * 5.2f * 420 / 25.4f) << "drawn, most of a line tall";
    rig.rifle->change_equipment();
    rig.hold(Aim);
    rig.step(30);
    EXPECT_NEAR(view.field_of_view, 20, 0.01f);
    // The read-outs shrink as the view narrows, so they span the same part of the screen.
    const float k = std::tan(10 * 3.14159265f / 180) / std::tan(35 * 3.14159265f / 180);
    // The factor is tan(10°) / tan(35°), about 0.252, taken from half the view angles 20 and 70.
    // The scale of 2 therefore falls to about 0.504.
    EXPECT_NEAR(hud.transform().local_scale().x, 2 * k, 1e-3f);
    const auto narrow = on_screen();
    EXPECT_NEAR((narrow.first - wide.first).magnitude(), 0, 0.5f) << "the read-out holds its place and size";
    EXPECT_NEAR((narrow.second - wide.second).magnitude(), 0, 0.5f);
    rig.hold(none);
    rig.step(30);
    EXPECT_NEAR(view.field_of_view, 70, 0.01f);
    EXPECT_NEAR(hud.transform().local_scale().x, 2, 1e-3f);
    // Narrows the view again so that the scope is hidden in mid-aim. The view must then be exactly
    // 70 after one frame, not eased back as after a release.
    rig.hold(Aim);
    rig.step(30);
    rig.rifle->turn_off_weapon();
    rig.step(1);
    EXPECT_EQ(view.field_of_view, 70) << "back at once when the scope is hidden";
}

// Landings are counted against max_clatters, and the recorded plays must agree with the
// component's own count.
TEST(ShellClatter, RingsOnTheFirstHardLandingsOnly) {
    Armoury rig;
    auto& clatter = rig.shell->add_component<shell_clatter>();
    clatter.max_clatters = 2;
    clatter.min_speed = 0.5f;
    rig.shell->add_component<AudioSource>().clip = test_clip("clink");
    PhysicMaterial bouncy;
    bouncy.bounciness = 0.8f;
    // Material, limits and clip all go on the template before it is copied, so that the dropped
    // shell carries them.
    rig.shell->get_component<SphereCollider>()->set_material(bouncy);
    rig.step(1);
    rig.audio().clear_events();
    GameObject& drop = rig.scene.instantiate(*rig.shell, {3, 1.5f, 3}, Quaternion::identity());
    // 300 frames are 6 s, and drop is read afterwards, so nothing may remove the shell copy in
    // that time.
    rig.step(300);
    EXPECT_EQ(drop.get_component<shell_clatter>()->clatters(), 2);
    EXPECT_EQ(rig.audio().count(AudioEvent::Kind::play, "clink"), 2u);
}

// Covers a hit, a miss and a hidden laser in turn. The dot moves only on a hit; otherwise it keeps
// its last place.
TEST(Laser, PutsTheDotWhereTheBeamMeetsASurfaceAndLeavesItOverTheSky) {
    Armoury rig;
    GameObject& wall = rig.scene.create_object("Wall");
    wall.transform().set_position({0, 1.6f, 10});
    wall.add_component<BoxCollider>().set_size({20, 20, 1});
    GameObject& emitter = rig.scene.create_object("Emitter", rig.rifle_obj);
    GameObject& dot = rig.scene.create_object("Dot");
    GameObject& glow = rig.scene.create_object("Glow");
    auto& laser = emitter.add_component<laser_script>();
    laser.originShooting = Ref<GameObject>(&emitter);
    laser.point = Ref<GameObject>(&dot);
    laser.start_laser = Ref<GameObject>(&glow);
    rig.step(2);
    // The wall is centred at z = 10 and 1 thick, so its near face lies at 9.5. The normal there
    // points back along -z, which the dot's forward must match.
    EXPECT_NEAR(dot.transform().position().z, 9.5f, 1e-3f);
    EXPECT_NEAR((dot.transform().forward() - Vector3{0, 0, -1}).magnitude(), 0, 1e-4f) << "along the surface normal";
    EXPECT_EQ(glow.transform().position(), dot.transform().position());
    const Vector3 placed = dot.transform().position();
    emitter.transform().set_local_euler_angles({-80, 0, 0});  // at the sky
    rig.step(2);
    EXPECT_EQ(dot.transform().position(), placed);
    // Levelled again and with the wall nearer, a running laser would move the dot to z = 4.5. The
    // unchanged place therefore shows that hiding the emitter stops it.
    emitter.transform().set_local_euler_angles({0, 0, 0});
    emitter.set_active(false);
    wall.transform().set_position({0, 1.6f, 5});
    rig.step(2);
    EXPECT_EQ(dot.transform().position(), placed) << "a hidden laser places nothing";
}

// ---- bad level data ------------------------------------------------------------------------

TEST(FireFaults, AMissingPieceIsSaidOnceAndTheGunGoesOn) {
    struct Case { const char* name; void (*breaks)(Armoury&); const char* message; size_t shots; };
    // Without a queue or an aim camera no shot can be registered, so those rows expect 0. Missing
    // flash, sound, shell or muzzle point costs only that effect, and all three shots still go
    // out.
    const Case cases[] = {
        {"no shot queue object", [](Armoury& r) { r.pc->shoot_handle = {}; }, "shoot_handle is not set", 0},
        {"no shot queue component", [](Armoury& r) { r.pc->shoot_handle = Ref<GameObject>(r.aim_point); },
         "has no shoot_handle component", 0},
        {"no muzzle point", [](Armoury& r) { r.rifle->Shoot_start_point = {}; }, "Shoot_start_point is not set", 3},
        {"no flash template", [](Armoury& r) { r.rifle->muzzle = {}; }, "muzzle is not set", 3},
        {"a flash without muzzle_flash", [](Armoury& r) { r.rifle->muzzle = Ref<GameObject>(r.carrier); },
         "muzzle has no muzzle_flash", 3},
        {"no sound carrier", [](Armoury& r) { r.rifle->Clip_on_point = {}; }, "Clip_on_point is not set", 3},
        {"no shell", [](Armoury& r) { r.rifle->bullet_shell = {}; }, "bullet_shell is not set", 3},
        {"a shell without a rigid body", [](Armoury& r) { r.rifle->bullet_shell = Ref<GameObject>(r.carrier); },
         "bullet_shell has no RigidBody", 3},
        {"no aim camera", [](Armoury& r) { r.rifle->Cam = {}; }, "Cam is not set", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the rig, so that messages from building it are counted as well.
        LogCapture log;
        Armoury rig;
        rig.rifle->full_auto = false;
        c.breaks(rig);
        // Called after the break, so that the weapon's set-up runs on the faulty references.
        rig.rifle->init_weapon();
        rig.step(2);
        // Three separate presses, each of which meets the missing piece again, so a message
        // repeated per shot would be counted three times.
        for (int i = 0; i < 3; ++i) {
            rig.hold(Fire);
            rig.step(3);
            rig.hold(none);
            rig.step(1);
        }
        EXPECT_EQ(log.count(c.message), 1u) << log.text();
        // Counts again with the rifle's path as a second condition, so the one message must also
        // name the object it concerns.
        EXPECT_EQ(log.count(c.message, rig.rifle_obj->path()), 1u) << "said where it is: " << log.text();
        EXPECT_EQ(rig.fired.size(), c.shots);
        // 30 - 3 = 27: the trigger sequence uses up its rounds even in the rows where nothing
        // reaches the queue.
        EXPECT_EQ(rig.rifle->magazine_current, 27) << "the rounds are spent all the same";
    }
}

// With no wait between shots, the chain must still give up the frame after each one, or a held
// trigger could empty the magazine within a single frame.
TEST(FireFaults, AutomaticFireWithoutAFirerateFiresAtMostOnceAFrame) {
    Armoury rig;
    rig.rifle->full_auto = true;
    rig.rifle->firerate = 0;
    std::vector<std::string> warnings;
    rig.rifle->configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("firerate is 0"), std::string::npos) << warnings[0];
    rig.step(2);
    rig.hold(Fire);
    rig.step(20);
    ASSERT_GE(rig.fired.size(), 2u);
    // Strictly rising numbers mean no two shots share a frame. The check needs at least two shots
    // to compare, hence the assertion above.
    for (size_t i = 1; i < rig.fired.size(); ++i) EXPECT_GT(rig.fired[i].frame, rig.fired[i - 1].frame);
}

}  // namespace
