// levels/touch.json played as a player with two thumbs plays it: the walker
// put where a move would take it (beside a wall, under a tower), the sticks
// and buttons worked by script, the real physics world.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_components.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_control.h"
#include "engine/input/scripted_input.h"
#include "engine/level/level_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"
#include "engine/ui/ui_text.h"
#include "game/player/grappling_hook.h"
#include "game/player/rig_switch.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_player_movement.h"
#include "game/player/wall_run.h"
#include "tests/game/player/touch_world.h"

using namespace warren;
using namespace warren::test;

namespace {

struct TouchPlay : ::testing::Test {
    Scene scene;
    GameObject* walker = nullptr;
    RigidBody* rb = nullptr;
    Velk_PlayerMovement* pm = nullptr;
    wall_run* run = nullptr;
    grappling_hook* hook = nullptr;
    Velk_FPSCamera* cam = nullptr;

    static void SetUpTestSuite() {
        static const bool done = [] {
            register_engine_components(ComponentRegistry::instance());
            register_game_components(ComponentRegistry::instance());
            return true;
        }();
        (void)done;
        AudioSystem::force_null_backend(true);
    }
    void SetUp() override {
        const LoadResult r = load_level_file(scene, "levels/touch.json");
        ASSERT_TRUE(r.ok) << r.error;
        walker = scene.find_by_path("/Walker Rig/Walker");
        ASSERT_TRUE(walker);
        rb = walker->get_component<RigidBody>();
        pm = walker->get_component<Velk_PlayerMovement>();
        run = walker->get_component<wall_run>();
        hook = walker->get_component<grappling_hook>();
        cam = scene.find_by_path("/Walker Rig/View")->get_component<Velk_FPSCamera>();
        ASSERT_TRUE(rb && pm && run && hook && cam);
        frames(5);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_step);
    }
    void play(const std::string& steps) {
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(ScriptedInput::parse(steps, "touch script", script, &error)) << error;
        scene.service<InputSystem>().set_script(script);
    }
    // The walker moved to `at`, facing `yaw` degrees right of +z, at `v`.
    void put(Vector3 at, float yaw, Vector3 v = {}) {
        cam->turn(yaw - cam->rot_y());
        rb->set_position(at);
        walker->transform().set_position(at);
        rb->set_velocity(v);
    }
    void move_stick(float x, float y) {
        play(std::string(R"({"steps": [{"frame": 0, "joystick": {"/UI/Move Joystick": [)") + std::to_string(x) + ", " +
             std::to_string(y) + "]}}]}");
    }
};

// The long wall: x 17.75..18.25, z -15..15, 5 m tall. The walker in the air
// beside it, moving along it at the run's speed, facing 30 degrees toward it.
struct Along {
    const char* name;
    float x;         // start beside the west face (wall on the right) or the east face (on the left)
    float yaw;       // heading, degrees right of +z: turned toward the wall
    float turn;      // the run's cameraTurnSpeed: 0 holds the heading the run began with
};
constexpr Along k_along[] = {
    {"wall on the right, view turning", 17.3f, 30, 270},
    {"wall on the right, view held", 17.3f, 30, 0},
    {"wall on the left, view turning", 18.7f, -30, 270},
    {"wall on the left, view held", 18.7f, -30, 0},
    {"wall on the right, view held steeper", 17.3f, 45, 0},
    {"wall on the left, view held steeper", 18.7f, -45, 0},
};

TEST_F(TouchPlay, RunningOffTheEndOfTheLongWallFliesOnAlongIt) {
    for (const Along& c : k_along) {
        SCOPED_TRACE(c.name);
        run->cameraTurnSpeed = c.turn;
        put({0, 0.92f, -30}, 0);  // landed: a fresh run's time
        frames(2);
        put({c.x, 3, 11}, c.yaw, {0, 0, 10});
        move_stick(0, 1);
        frames(2);
        ASSERT_TRUE(run->IsWallRunning());
        bool ended = false;
        Vector3 before = rb->velocity();
        for (int i = 0; i < 40; ++i) {
            frames(1);
            const Vector3 v = rb->velocity();
            // Past the end the side ray meets the wall's end face: that is no
            // wall to run along, nor one to begin a run on. (The stick, held
            // off the wall's line, bends the flight a little each step, as in
            // any flight, and a run holds the body against its wall at 1 m/s;
            // the fault threw it at the run's speed at once.)
            EXPECT_LT(std::fabs(v.x - before.x), 1.5f) << "thrown sideways at frame " << i << ", z " << rb->position().z;
            EXPECT_GT(v.z, 8) << "still going along the wall at frame " << i;
            before = v;
            if (rb->position().z > 15.6f) {
                EXPECT_FALSE(run->IsWallRunning()) << "the wall has ended";
                ended = true;
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_LT(std::fabs(rb->position().x - c.x), 2.0f);
        move_stick(0, 0);
        frames(1);
    }
}

TEST_F(TouchPlay, AWallRunTurnsTheViewToFaceAlongTheWall) {
    for (const Along& c : k_along) {
        if (c.turn == 0) continue;
        SCOPED_TRACE(c.name);
        put({0, 0.92f, -30}, 0);
        frames(2);
        put({c.x, 3, -12}, c.yaw, {0, 0, 10});
        move_stick(0, 1);
        frames(2);
        ASSERT_TRUE(run->IsWallRunning());
        frames(12);  // 0.24 s
        ASSERT_TRUE(run->IsWallRunning());
        EXPECT_NEAR(mathf::delta_angle(0, cam->rot_y()), 0, 0.5f) << "the view looks along the wall";
        const Vector3 f = cam->transform().forward();
        EXPECT_GT(f.z, 0.99f) << "the view itself, not only its angles";
        EXPECT_GT(walker->transform().forward().z, 0.99f) << "the body keeps the view's heading";
        EXPECT_NE(cam->rotZ, 0) << "and leans away from the wall";
        move_stick(0, 0);
        frames(40);
        EXPECT_EQ(cam->rotZ, 0) << "the lean ends with the run";
    }
}

// The view aimed from where the walker stands at `point`.
void aim_at(Velk_FPSCamera& cam, Scene& scene, Vector3 point) {
    const Vector3 eye = scene.find_by_path("/Walker Rig/Walker/Eyes")->transform().position();
    const Vector3 to = point - eye;
    const float yaw = std::atan2(to.x, to.z) * k_rad2deg;
    const float pitch = std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)) * k_rad2deg;
    cam.turn(mathf::delta_angle(cam.rot_y(), yaw), pitch + cam.rot_x());
}

TEST_F(TouchPlay, TheHookOnATowersFaceBelowItsEdgeLandsTheWalkerOnTop) {
    struct Tower {
        const char* name;
        Vector3 aim;        // on the face toward the start, just below the top edge
        float top;
        Vector2 lo, hi;     // the top's corners (x, z)
    };
    const Tower towers[] = {
        {"Tower 1", {-13, 11.6f, 20}, 12, {-16, 20}, {-12, 24}},
        {"Tower 2", {14, 15.5f, 21.5f}, 16, {11.5f, 21.5f}, {16.5f, 26.5f}},
    };
    for (const Tower& t : towers) {
        SCOPED_TRACE(t.name);
        put({0, 0.92f, -8}, 0);
        frames(20);
        aim_at(*cam, scene, t.aim);
        frames(1);
        play(R"({"steps": [{"frame": 0, "button": {"/Walker Rig/Hook": "press"}}]})");
        frames(2);
        ASSERT_TRUE(hook->IsGrappling());
        EXPECT_NEAR(hook->grapple_point().y, t.aim.y, 0.2f);
        int f = 0;
        while (hook->IsGrappling() && f < 250) {
            frames(1);
            ++f;
            EXPECT_FALSE(run->IsWallRunning()) << "no wall-run while the rope pulls, frame " << f;
        }
        EXPECT_FALSE(hook->IsGrappling());
        frames(50);
        const Vector3 p = rb->position();
        EXPECT_NEAR(p.y - 0.9f, t.top, 0.1f) << "standing on the top, at " << p;
        EXPECT_TRUE(p.x > t.lo.x && p.x < t.hi.x && p.z > t.lo.y && p.z < t.hi.y) << "on the top, at " << p;
        EXPECT_TRUE(pm->IsGrounded());
        EXPECT_LT(TouchWorld::flat(rb->velocity()).magnitude(), 0.5f) << "at rest there";
    }
}

TEST_F(TouchPlay, TheWalkerSlidesRoundTheEndOfAnAlleyWallItClips) {
    // Into the alley from the yard, steering a little right: the body's right
    // side meets the right wall's near end (x 2..2.5, z 6).
    struct Clip {
        float x, yaw;
    };
    for (const Clip c : {Clip{1.5f, 8}, Clip{1.6f, 8}, Clip{1.7f, 5}, Clip{1.8f, 5}, Clip{1.9f, 3}, Clip{2.0f, 3}}) {
        SCOPED_TRACE(::testing::Message() << "from x " << c.x << " steering " << c.yaw);
        put({c.x, 0.92f, 2}, c.yaw);
        move_stick(0, 1);
        int slow = 0, longest = 0;
        for (int i = 0; i < 80; ++i) {
            frames(1);
            slow = rb->velocity().z < 2 ? slow + 1 : 0;
            longest = std::max(longest, slow);
        }
        EXPECT_LE(longest, 15) << "held up for " << longest * k_step << " s";
        EXPECT_GT(rb->position().z, 9);
        move_stick(0, 0);
        rb->set_velocity({});
        frames(2);
    }
}

TEST_F(TouchPlay, TheMoveSticksRimRunsStraightAheadOnly) {
    struct Push {
        const char* name;
        Vector2 stick;
        float speed;
    };
    for (const Push& c : {Push{"at the rim ahead", {0, 1}, pm->runSpeed}, Push{"short of the rim", {0, 0.85f}, pm->walkSpeed},
                          Push{"at the rim to the right", {1, 0}, pm->walkSpeed},
                          Push{"at the rim, 45 degrees", {0.7071f, 0.7071f}, pm->walkSpeed}}) {
        SCOPED_TRACE(c.name);
        put({-10, 0.92f, -30}, 0);
        move_stick(c.stick.x, c.stick.y);
        frames(60);
        EXPECT_NEAR(TouchWorld::flat(rb->velocity()).magnitude(), c.speed, 0.3f);
        move_stick(0, 0);
        frames(40);
    }
    EXPECT_FALSE(scene.find_by_path("/Walker Rig/Run")) << "no RUN button needing a third finger";
}

// A gamepad's sticks work the same on-screen joysticks (their gamepad_stick):
// the left one walks and, fully forward, runs by the move pad's rim; the
// right one turns the view through the look pad.
TEST_F(TouchPlay, AGamepadsSticksWorkTheMoveAndLookJoysticks) {
    InputSystem& input = scene.service<InputSystem>();
    input.set_gamepad_connected(true);
    const Joystick* move = scene.find_by_path("/UI/Move Joystick")->get_component<Joystick>();
    struct Push {
        const char* name;
        float lean;
        float speed;
    };
    for (const Push& c : {Push{"fully forward runs", 1, pm->runSpeed}, Push{"part way walks", 0.7f, pm->walkSpeed}}) {
        SCOPED_TRACE(c.name);
        put({-10, 0.92f, -30}, 0);
        input.push_gamepad_axis(GamepadAxis::left_y, c.lean);
        frames(60);
        EXPECT_GT(move->vertical(), 0.5f) << "the stick leans the move pad";
        EXPECT_NEAR(TouchWorld::flat(rb->velocity()).magnitude(), c.speed, 0.3f);
        EXPECT_GT(rb->velocity().z, 0) << "ahead, along +z";
        input.push_gamepad_axis(GamepadAxis::left_y, 0);
        frames(40);
    }
    const float before = cam->rot_y();
    input.push_gamepad_axis(GamepadAxis::right_x, 1);
    frames(25);
    input.push_gamepad_axis(GamepadAxis::right_x, 0);
    frames(2);
    EXPECT_GT(cam->rot_y() - before, 5.0f) << "the right stick turns the view to the right";
}

// ---- where the controls sit ------------------------------------------------------------------

struct Placed {
    std::string path;
    ScreenRect rect;  // normalised; a joystick's square round its pad
};

std::vector<Placed> shown_controls(Scene& scene, Vector2 screen) {
    std::vector<Placed> out;
    scene.for_each_object([&](GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        for (const auto& c : o.components())
            if (auto* t = dynamic_cast<TouchControl*>(c.get()); t && t->is_active_and_enabled() && t->layout_editable())
                out.push_back({o.path(), t->screen_rect(screen)});
    });
    return out;
}

bool overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.bottom < b.bottom + b.height &&
           b.bottom < a.bottom + a.height;
}

// Landscape and portrait phones (9:21 to 21:9), the desktop's windows either
// way up, a square one.
constexpr Vector2 k_screens[] = {{2340, 1080}, {1080, 2340}, {2520, 1080}, {1080, 2520}, {915, 412}, {412, 915},
                                 {1280, 720},  {720, 1280},  {1024, 768},  {768, 1024},  {800, 800}};

TEST_F(TouchPlay, NoControlCoversAnotherOnAnyScreenEitherWayUpOrHand) {
    rig_switch* rigs = scene.find_by_path("/Rigs")->get_component<rig_switch>();
    ASSERT_TRUE(rigs);
    InputSystem& input = scene.service<InputSystem>();
    for (const char* rig : {"joystick walker", "rigid-body walker"}) {
        SCOPED_TRACE(rig);
        for (const bool mirrored : {false, true}) {
            InputOptions o = input.options();
            o.hud_mirrored = mirrored;  // the left-handed layout
            input.set_options(o);
            for (const Vector2 screen : k_screens) {
                SCOPED_TRACE(::testing::Message() << screen.x << " x " << screen.y << (mirrored ? ", mirrored" : ""));
                const std::vector<Placed> shown = shown_controls(scene, screen);
                ASSERT_GE(shown.size(), 6u);
                for (size_t i = 0; i < shown.size(); ++i) {
                    const ScreenRect& r = shown[i].rect;
                    // On the screen: a wide pad may reach past a side in portrait, never its centre, nor top or bottom.
                    EXPECT_TRUE(r.bottom >= 0 && r.bottom + r.height <= 1) << shown[i].path;
                    EXPECT_TRUE(r.left + r.width * 0.5f > 0 && r.left + r.width * 0.5f < 1) << shown[i].path;
                    for (size_t j = i + 1; j < shown.size(); ++j)
                        EXPECT_FALSE(overlap(r, shown[j].rect)) << shown[i].path << " and " << shown[j].path;
                }
            }
        }
        rigs->Next();
        frames(1);
    }
}

// Each button draws its own word, centred in the box wherever the box is
// put and however large the screen's text is; no separate text of the level
// stands over it.
TEST_F(TouchPlay, EachButtonDrawsItsOwnLabel) {
    int labels = 0;
    scene.for_each_object([&](GameObject& o) {
        const TouchButton* b = o.get_component<TouchButton>();
        if (!b) return;
        SCOPED_TRACE(o.path());
        ++labels;
        EXPECT_FALSE(b->label.empty());
        EXPECT_EQ(o.get_component<UIText>(), nullptr);
    });
    EXPECT_GE(labels, 6);
}

}  // namespace
