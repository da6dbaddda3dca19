// levels/touch.json played in-process with scripted fingers, the way a touch
// screen plays it, and the touch rigs' bad designer data: one located message
// at load, nothing more while playing, and no crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_components.h"
#include "engine/input/joystick.h"
#include "engine/input/scripted_input.h"
#include "engine/level/level_loader.h"
#include "engine/render/camera.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"
#include "game/player/first_person_character.h"
#include "game/player/grappling_hook.h"
#include "game/player/mouse_rotator.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_player_movement.h"
#include "game/sandbox/phys_gun.h"
#include "tests/game/player/touch_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Checks the touch rigs in two ways. The fixture tests load the shipped level afresh, install an
// input script, step the scene frame by frame and compare positions and angles with figures worked
// out from the frame count. The later tests build small levels as JSON text, so that one rig can
// be wrong or specially set up, and look at the load result first and the running scene
// afterwards. Component types must be registered before a level is loaded, so both paths go
// through this function, whose static local makes the registration happen once per process however
// many tests call it.
void register_all() {
    static const bool done = [] {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        return true;
    }();
    (void)done;
}

// GoogleTest builds a new fixture object for each test, so each test has its own Scene and moved
// bodies, switched rigs or slider values do not carry over.
struct TouchLevel : ::testing::Test {
    Scene scene;
    static void SetUpTestSuite() {
        register_all();
        AudioSystem::force_null_backend(true);
    }
    // A fatal failure in SetUp keeps the test body from running, so the tests may count on a
    // loaded level. Warnings are joined into one string so that a single run shows them all, and
    // they fail the test without stopping it.
    void SetUp() override {
        const LoadResult r = load_level_file(scene, "levels/touch.json");
        ASSERT_TRUE(r.ok) << r.error;
        std::string all;
        for (const std::string& w : r.warnings) all += w + "\n";
        EXPECT_TRUE(r.warnings.empty()) << all;
    }
    void play_file(const char* path) {
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(ScriptedInput::load(path, script, &error)) << error;
        scene.service<InputSystem>().set_script(script);
    }
    // Replaces whatever script was installed. Script frame 0 is the next frame run after this
    // call, not the first frame of the scene, so a test may let the scene settle with frames()
    // first and still count its steps from zero.
    void play(const char* steps) {
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(ScriptedInput::parse(steps, "touch script", script, &error)) << error;
        scene.service<InputSystem>().set_script(script);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_step);
    }
    GameObject& at(const char* path) {
        GameObject* o = scene.find_by_path(path);
        EXPECT_TRUE(o) << path;
        return *o;
    }
};

TEST_F(TouchLevel, TwoFingersWalkAndTurnTheWalkerAtOnce) {
    GameObject& walker = at("/Walker Rig/Walker");
    Velk_FPSCamera* cam = at("/Walker Rig/View").get_component<Velk_FPSCamera>();
    ASSERT_TRUE(cam);
    frames(10);
    // Taken after ten settling frames, so the distances below measure the walk and not the body
    // coming to rest.
    const Vector3 start = walker.transform().position();
    play_file("tests/e2e/scripts/touch_walk_and_look.json");
    frames(60);
    // Both thumbs work at once: the view turned and the body walked meanwhile.
    EXPECT_GT(cam->rot_y(), 30) << "turning right at 0.75 degrees a frame";
    EXPECT_GT(walker.get_component<Velk_PlayerMovement>()->vInput, 0.95f);
    frames(60);
    const Vector3 end = walker.transform().position();
    // 100 frames at 0.75 degrees make 75 degrees. The 120 frames run so far outlast the look
    // finger, so the figure depends on its frames alone and not on when the test looks.
    EXPECT_NEAR(cam->rot_y(), 100 * 0.75f, 1.0f) << "the look finger's 100 frames";
    // Both headings go through delta_angle before they are compared, so a full turn of difference
    // in how the two are written, such as -10 against 350, does not count as an error.
    EXPECT_NEAR(mathf::delta_angle(0, walker.transform().euler_angles().y), mathf::delta_angle(0, cam->rot_y()), 0.5f);
    EXPECT_GT((end - start).magnitude(), 8) << "walked on a curve";
    EXPECT_GT(end.x - start.x, 3) << "the path bent right with the turn";
    // The view has to sit on the Eyes object to within a millimetre even after walking and
    // turning. A camera updated before the body moved would trail by one step of travel and fail
    // here.
    EXPECT_LT((cam->transform().position() - at("/Walker Rig/Walker/Eyes").transform().position()).magnitude(), 1e-3f);
    const float yaw = cam->rot_y();
    frames(20);
    // Exact equality is meant: with no finger down the heading must not drift or coast at all over
    // 20 frames.
    EXPECT_EQ(cam->rot_y(), yaw) << "both fingers lifted";
}

TEST_F(TouchLevel, TheRigButtonSwitchesToTheRigidBodyWalker) {
    frames(5);
    GameObject& walker_rig = at("/Walker Rig");
    GameObject& rigid_rig = at("/Rigid Walker Rig");
    // The starting state is asserted first, since the checks after the tap would prove nothing if
    // the second rig were already the active one.
    ASSERT_TRUE(walker_rig.active_self());
    ASSERT_FALSE(rigid_rig.active_self());
    // The RIG button at the top left, then the move joystick forward.
    play(R"({"steps": [
        {"frame": 0, "fingers": [{"id": 7, "phase": "began", "at": [0.08, 0.9]}]},
        {"frame": 1, "fingers": [{"id": 7, "phase": "ended"}]},
        {"frame": 3, "joystick": {"/UI/Move Joystick": [0, 1]}}
    ]})");
    // Three frames cover script frames 0 to 2, which hold the whole tap. The joystick push at
    // frame 3 falls in the later frames(50), so the new rig is checked and its start position read
    // before it walks.
    frames(3);
    EXPECT_FALSE(walker_rig.active_self());
    EXPECT_TRUE(rigid_rig.active_self());
    Camera* main = Camera::main(scene);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->game_object().path(), "/Rigid Walker Rig/View");
    // The current camera is held in two places, the scene's main camera and this static pointer.
    // Both must follow the switch, or code using one of them would still work with the rig that
    // was turned off.
    EXPECT_EQ(Velk_FPSCamera::cam->game_object().path(), "/Rigid Walker Rig/View");
    GameObject& body = at("/Rigid Walker Rig/Body");
    const Vector3 start = body.transform().position();
    frames(50);
    // 8 m/s for 47 steps of 0.02 s is 7.52 m. Counting 47 of the 50 steps leaves a little for
    // getting under way, and the 0.6 m tolerance also admits the full 8 m.
    EXPECT_NEAR(body.transform().position().z - start.z, 8 * 47 * k_step, 0.6f) << "8 m/s forward";
    EXPECT_TRUE(body.get_component<FirstPersonCharacter>()->grounded);
}

TEST_F(TouchLevel, TheMenusSliderScalesTheLookAndZeroFreezesIt) {
    UISlider* slider = at("/UI/Menu/Look Sensitivity").get_component<UISlider>();
    Velk_FPSCamera* cam = at("/Walker Rig/View").get_component<Velk_FPSCamera>();
    ASSERT_TRUE(slider && cam);
    play(R"({"steps": [{"frame": 0, "joystick": {"/UI/Look Joystick": [1, 0]}}]})");
    // The stick stays pushed through both passes, so only the slider differs. At 2 the ten frames
    // must turn the view 15 degrees, which proves the stick is working; at 0 the same push must
    // turn it by nothing. The heading is read again in each pass because the first one moves it.
    for (const float s : {2.0f, 0.0f}) {
        slider->set_value(s);
        const float before = cam->rot_y();
        frames(10);
        EXPECT_NEAR(cam->rot_y() - before, 10 * 0.75f * s, 1e-3f) << "slider " << s;
    }
}

TEST_F(TouchLevel, TheHookButtonPullsTheWalkerUpATower) {
    GameObject& walker = at("/Walker Rig/Walker");
    grappling_hook* hook = walker.get_component<grappling_hook>();
    ASSERT_TRUE(hook);
    // Look up at the gantry's beam at the alley's end (full up for 24 frames:
    // 18 degrees), then HOOK.
    play(R"({"steps": [
        {"frame": 0, "joystick": {"/UI/Look Joystick": [0, 1]}},
        {"frame": 24, "joystick": {"/UI/Look Joystick": null}, "button": {"/Walker Rig/Hook": "press"}}
    ]})");
    // Runs script frames 0 to 25: the press comes at frame 24, once the look up is complete, and
    // one more frame lets the hook take hold.
    frames(26);
    ASSERT_TRUE(hook->IsGrappling());
    EXPECT_GT(hook->grapple_point().y, 8);
    frames(150);
    EXPECT_GT(walker.transform().position().y, 6) << "pulled up toward the point";
}

TEST_F(TouchLevel, TheAimPadCatchesTheBodyTheTouchViewLooksAt) {
    PhysGun* gun = at("/Walker Rig/View/Physics Gun").get_component<PhysGun>();
    ASSERT_TRUE(gun);
    // Right 30 degrees and down 9 onto Crate 4, then a thumb on the aim pad,
    // where the level puts it.
    const Joystick* pad = at("/Walker Rig/View/Physics Gun").get_component<Joystick>();
    ASSERT_TRUE(pad);
    // The finger's place is read from the pad itself, so moving the pad in the level does not
    // break the test. The second x lies 0.04 further right, which makes the touch a drag and not
    // just a tap.
    const std::string x = std::to_string(pad->center_x), y = std::to_string(pad->center_y);
    const std::string x2 = std::to_string(pad->center_x + 0.04f);
    // The look is done in two legs, because each joystick step replaces the one before: 40 frames
    // right at 0.75 degrees give 30 degrees, then 12 frames down give 9. The stick is released at
    // frame 52, before the thumb lands at 53, so the view is still when the gun picks its target.
    play((R"({"steps": [
        {"frame": 0, "joystick": {"/UI/Look Joystick": [1, 0]}},
        {"frame": 40, "joystick": {"/UI/Look Joystick": [0, -1]}},
        {"frame": 52, "joystick": {"/UI/Look Joystick": null}},
        {"frame": 53, "fingers": [{"id": 3, "phase": "began", "at": [)" + x + ", " + y + R"(]}]},
        {"frame": 54, "fingers": [{"id": 3, "phase": "moved", "at": [)" + x2 + ", " + y + R"(]}]}
    ]})").c_str());
    frames(60);
    ASSERT_TRUE(gun->_grabbedObject);
    EXPECT_EQ(gun->_grabbedObject->game_object().path(), "/Level/Bodies/Crate 4");
}

// ---- bad designer data ----------------------------------------------------------------------

std::string rig_level(const std::string& rig) {
    return R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
  {"name": "UI", "children": [
    {"name": "Move", "components": [{"type": "Joystick"}]},
    {"name": "Look", "components": [{"type": "Joystick"}]},
    {"name": "Slider", "components": [{"type": "UISlider", "value": 1}]}
  ]},
  {"name": "Menus", "components": [{"type": "UI_Manager", "camSensitivitySlider": "@/UI/Slider"}]},
  {"name": "Bare Menus", "components": [{"type": "UI_Manager"}]},
  {"name": "Eyes", "position": [0, 1.6, 0]},
)" + rig + "\n]}";
}

TEST(TouchRigFaults, EachFaultIsSaidOnceWhereItIsAndNothingCrashes) {
    register_all();
    AudioSystem::force_null_backend(true);
    // These fragments stop in the middle of the component list, or in the middle of the camera's
    // fields, so each case can add the part under test and must then close the brackets itself.
    const std::string body = R"("position": [0, 0.9, 0], "components": [{"type": "CapsuleCollider", "height": 1.8, "radius": 0.4}, {"type": "RigidBody"}, )";
    const std::string no_capsule = R"("position": [0, 0.9, 0], "components": [{"type": "RigidBody"}, )";
    const std::string no_body = R"("position": [0, 0.9, 0], "components": [{"type": "CapsuleCollider"}, )";
    const std::string cam = R"({"name": "View", "components": [{"type": "Velk_FPSCamera", )";
    struct Case {
        const char* name;
        std::string rig;
        const char* where;  // "/path: Component"
        const char* says;
    };
    // Each rig has a single thing missing or wrong and is otherwise complete, so the one expected
    // message can only come from that fault. A new case should keep to this, since a second fault
    // in the same component could add a second warning.
    const Case cases[] = {
        {"camera without its joystick", cam + R"("uiManager": "@/Menus", "player": "@/Eyes", "CameraPosition": "@/Eyes"}]})",
         "/View: Velk_FPSCamera", "camJoystick is not set"},
        {"camera without its mount", cam + R"("camJoystick": "@/UI/Look", "uiManager": "@/Menus", "player": "@/Eyes"}]})",
         "/View: Velk_FPSCamera", "CameraPosition is not set"},
        {"camera with a menu that has no slider",
         cam + R"("camJoystick": "@/UI/Look", "uiManager": "@/Bare Menus", "player": "@/Eyes", "CameraPosition": "@/Eyes"}]})",
         "/View: Velk_FPSCamera", "uiManager /Bare Menus has no camSensitivitySlider"},
        {"pitch limits the wrong way round",
         cam + R"("camJoystick": "@/UI/Look", "uiManager": "@/Menus", "player": "@/Eyes", "CameraPosition": "@/Eyes", "maxUpAngle": 5, "maxDownAngle": 10}]})",
         "/View: Velk_FPSCamera", "maxDownAngle 10 is above maxUpAngle 5"},
        {"rotator without a menu", R"({"name": "Head", "components": [{"type": "MouseRotator", "camJoystick": "@/UI/Look"}]})",
         "/Head: MouseRotator", "uiManager is not set"},
        {"walker without a capsule", R"({"name": "Body", )" + no_capsule + R"({"type": "FirstPersonCharacter", "moveJoystick": "@/UI/Move"}]})",
         "/Body: FirstPersonCharacter", "the object has no CapsuleCollider"},
        {"walker without a body", R"({"name": "Body", )" + no_body + R"({"type": "FirstPersonCharacter", "moveJoystick": "@/UI/Move"}]})",
         "/Body: FirstPersonCharacter", "the object has no RigidBody"},
        {"walker without its joystick", R"({"name": "Body", )" + body + R"({"type": "FirstPersonCharacter"}]})",
         "/Body: FirstPersonCharacter", "moveJoystick is not set"},
        {"joystick walker without a body",
         R"({"name": "Body", )" + no_body + R"({"type": "Velk_PlayerMovement", "moveJoystick": "@/UI/Move", "groundChecker": "@/Eyes"}]})",
         "/Body: Velk_PlayerMovement", "the object has no RigidBody"},
        {"joystick walker without its joystick",
         R"({"name": "Body", )" + body + R"({"type": "Velk_PlayerMovement", "groundChecker": "@/Eyes"}]})",
         "/Body: Velk_PlayerMovement", "moveJoystick is not set"},
        {"joystick walker without a ground checker",
         R"({"name": "Body", )" + body + R"({"type": "Velk_PlayerMovement", "moveJoystick": "@/UI/Move"}]})",
         "/Body: Velk_PlayerMovement", "groundChecker is not set"},
        {"a wall-run with no walker beside it", R"({"name": "Body", )" + body + R"({"type": "wall_run"}]})",
         "/Body: wall_run", "the object has no Velk_PlayerMovement"},
        {"a rig switch pointing past its list", R"({"name": "Rigs", "components": [{"type": "rig_switch", "rigs": ["@/Eyes"], "selected": 3}]})",
         "/Rigs: rig_switch", "selected 3 is outside rigs (0..0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // Makes the physics step equal to the frame time passed below, so one frame is one step.
        scene.time().set_fixed_delta(k_step);
        const LoadResult r = load_level_text(scene, rig_level(c.rig), "rig.json");
        ASSERT_TRUE(r.ok) << r.error;
        std::vector<std::string> mine;
        // Only messages naming the component under test are counted; warnings about the
        // surrounding objects are let through.
        for (const std::string& w : r.warnings)
            if (w.find(c.where) != std::string::npos) mine.push_back(w);
        ASSERT_EQ(mine.size(), 1u) << ::testing::PrintToString(r.warnings);
        // rfind with position 0 matches only at the very start, so the message must open with the
        // file name given to the loader.
        EXPECT_EQ(mine[0].rfind("rig.json:", 0), 0u) << mine[0];
        EXPECT_NE(mine[0].find(std::string(c.where) + ": " + c.says), std::string::npos) << mine[0];
        // Playing on says nothing more about it, and nothing breaks.
        LogCapture log;
        ScriptedInput script;
        std::string error;
        // Both sticks are pushed fully on both axes, so the walking and looking code really runs
        // with its reference missing. Idle sticks could leave that code untouched.
        ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [{"frame": 0, "joystick": {"/UI/Move": [1, 1], "/UI/Look": [1, 1]}}]})",
                                         "s", script, &error));
        scene.service<InputSystem>().set_script(script);
        for (int i = 0; i < 30; ++i) scene.frame(k_step);
        // The capture began after loading, so the message already counted is not in it; the same
        // component speaking again during the 30 frames fails the case.
        EXPECT_FALSE(log.contains(c.where)) << log.text();
    }
}

// A level shakes the view through a binding of both of Shake's arguments and
// gives the rotator's range as two numbers.
TEST(TouchRigLevel, ABindingShakesTheViewAndTheRotatorsRangeIsTwoNumbers) {
    register_all();
    AudioSystem::force_null_backend(true);
    Scene scene;
    scene.time().set_fixed_delta(k_step);
    const LoadResult r = load_level_text(scene, rig_level(R"(
  {"name": "View", "components": [{"type": "Velk_FPSCamera", "camJoystick": "@/UI/Look", "uiManager": "@/Menus",
    "player": "@/Eyes", "CameraPosition": "@/Eyes"},
    {"type": "KeyBinding", "key": "K", "on_key_down": [{"target": "@/View", "call": "Velk_FPSCamera.Shake", "args": [5, 0.5]}]}]},
  {"name": "Head", "components": [{"type": "MouseRotator", "camJoystick": "@/UI/Look", "uiManager": "@/Menus",
    "rotationRange": [40, 100]}]})"), "rig.json");
    ASSERT_TRUE(r.ok) << r.error;
    MouseRotator& rot = *scene.find("Head")->get_component<MouseRotator>();
    EXPECT_EQ(rot.rotationRange, Vector2(40, 100));
    Velk_FPSCamera& cam = *scene.find("View")->get_component<Velk_FPSCamera>();
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [{"frame": 0, "joystick": {"/UI/Look": [1, 1]}}]})", "s", script, &error)) << error;
    scene.service<InputSystem>().set_script(script);
    // The key is pressed once and never released, so the shake ending below also shows that
    // holding the key does not keep starting it again.
    scene.service<InputSystem>().push_key(Key::k, true);
    float largest = 0;
    // Ten frames are 0.2 s, well inside the 0.5 s shake, so the roll is sampled while it is
    // active. It may lean either way, hence the absolute value, but never beyond the 5 passed as
    // the first argument.
    for (int i = 0; i < 10; ++i) {
        scene.frame(k_step);
        largest = std::max(largest, std::fabs(cam.rotZ));
        EXPECT_LE(std::fabs(cam.rotZ), 5.0f);
    }
    EXPECT_GT(largest, 0.0f) << "the key shook the view";
    // Another 4 s outlasts the shake and also gives the held stick time to push the rotator to its
    // limits.
    for (int i = 0; i < 200; ++i) scene.frame(k_step);
    EXPECT_EQ(cam.rotZ, 0.0f) << "the half-second shake is over";
    // The range is a full span shared by both sides of the centre, so 40 stops at 20 and 100 at
    // 50. The stick is still held here, so these are the clamped ends and not angles passed on the
    // way.
    EXPECT_NEAR(rot.target_angles().x, 20, 1e-3f) << "half the pitch range";
    EXPECT_NEAR(rot.target_angles().y, 50, 1e-3f) << "half the yaw range";
}

TEST(TouchRigFaults, ANaNInTheLevelFileIsRefusedWithItsPlace) {
    register_all();
    Scene scene;
    // A bare NaN is not valid JSON, so the whole load fails with an error, unlike the faults
    // above, where the level loads and only warns.
    const LoadResult r = load_level_text(scene, rig_level(R"({"name": "View", "components": [{"type": "Velk_FPSCamera",
        "sensitivity": NaN}]})"), "rig.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("rig.json:", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("NaN"), std::string::npos) << r.error;
}

}  // namespace
