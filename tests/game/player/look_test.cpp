// The touch look: the look camera's turn rate, pitch clamp, body yaw, mount
// point and shake; the bounded rotator's clamps, pointer mode and smoothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/player/mouse_rotator.h"
#include "game/player/velk_fps_camera.h"
#include "tests/game/player/touch_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Holds a scripted stick or pointer on two look components and compares the angles they reach with
// worked-out targets. Both rigs build on TouchWorld, which supplies the scene, the stick, the
// sensitivity slider and the menus that the components are wired to. A case sets the slider, holds
// the input, runs frames and reads the angles. Since the angles add up from frame to frame, the
// table-driven tests make a new rig for each row.
struct LookRig : TouchWorld {
    GameObject* player = nullptr;
    GameObject* eyes = nullptr;
    Velk_FPSCamera* cam = nullptr;

    LookRig() {
        // The scope stays open to the end of the constructor, so the camera's references are all
        // assigned before it closes.
        Scene::BuildScope build(scene);
        player = &body("Player", {3, 0.9f, -2});
        eyes = &scene.create_object("Eyes", player);
        eyes->transform().set_local_position({0, 0.7f, 0});
        // The view has no parent, so sitting on the eyes and turning the body are the camera's own
        // work. The body stands off the origin, so a view that never moved would fail the mount
        // check.
        GameObject& view = scene.create_object("View");
        cam = &view.add_component<Velk_FPSCamera>();
        cam->camJoystick = Ref<Joystick>(look);
        cam->uiManager = Ref<UI_Manager>(menus);
        cam->player = Ref<GameObject>(player);
        cam->CameraPosition = Ref<GameObject>(eyes);
    }
    // Euler angles may come back as 352.5 where the test expects -7.5; delta_angle brings them
    // into the half-turn either side of zero.
    float body_yaw() const { return mathf::delta_angle(0, player->transform().euler_angles().y); }
};

TEST(LookCamera, JoystickTurnsTheViewAndTheBodyByTheSliderScaledRate) {
    // Expected angle = stick x 0.75 x slider x frames. Half left at slider 2 is -0.5 x 0.75 x 2 =
    // -0.75 a frame, so -7.5 after 10. Up at slider 3 turns 2.25 a frame and meets the 80 degree
    // stop in the 36th frame; the remaining frames push against it.
    struct Case {
        const char* name;
        Vector2 stick;
        float slider;
        int frames;
        float rot_x, rot_y;  // degrees after the frames
    };
    // With sensitivity 3 and slider 1, full deflection turns 0.75 degrees a frame.
    const Case cases[] = {
        {"full right", {1, 0}, 1, 10, 0, 7.5f},
        {"full up tilts the view up", {0, 1}, 1, 10, -7.5f, 0},
        {"half left at slider 2", {-0.5f, 0}, 2, 10, 0, -7.5f},
        {"diagonal", {0.6f, -0.6f}, 1, 20, 9, 9},
        {"slider 0 freezes the look", {1, 1}, 0, 30, 0, 0},
        {"up held long stops at -80", {0, 1}, 3, 300, -80, 0},
        {"down held long stops at 80", {0, -1}, 3, 300, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookRig rig;
        rig.slider->value = c.slider;
        TouchWorld::hold(*rig.look, c.stick.x, c.stick.y);
        for (int i = 0; i < c.frames; ++i) {
            // Stepped singly, so the pitch limit is checked in each frame and a brief overshoot
            // cannot hide.
            rig.frames(1);
            ASSERT_LE(std::fabs(rig.cam->rot_x()), 80.0f) << "frame " << i;
        }
        EXPECT_NEAR(rig.cam->rot_x(), c.rot_x, 1e-3f);
        EXPECT_NEAR(rig.cam->rot_y(), c.rot_y, 1e-3f);
        // The looser tolerance allows for the trip through a quaternion and back to Euler angles.
        EXPECT_NEAR(rig.body_yaw(), mathf::delta_angle(0, c.rot_y), 1e-2f) << "the body turns by the same yaw";
        const Transform& view = rig.cam->transform();
        EXPECT_LT((view.position() - rig.eyes->transform().position()).magnitude(), 1e-4f) << "the view sits on its mount";
        // Negative pitch is up: at -7.5 degrees the forward vector rises by sin 7.5 = 0.13, just
        // over the limit.
        if (c.rot_x < 0) {
            EXPECT_GT(view.forward().y, 0.1f) << "looking up";
        }

        // Released: both angles stay.
        TouchWorld::hold(*rig.look, 0, 0);
        rig.frames(20);
        EXPECT_NEAR(rig.cam->rot_x(), c.rot_x, 1e-3f);
        EXPECT_NEAR(rig.cam->rot_y(), c.rot_y, 1e-3f);
        EXPECT_EQ(rig.cam->mouseX, 0);
    }
}

TEST(LookCamera, TheShakeRollsWithinAFallingEnvelopeAndEndsAtZero) {
    LookRig rig;
    rig.frames(1);
    rig.cam->Shake(5, 1);
    float largest = std::fabs(rig.cam->rotZ);
    EXPECT_LE(largest, 5.0f);
    bool ended = false;
    // The loop has to run past the shake's one second; the check on ended fails if the step ever
    // becomes too short for that.
    for (int n = 1; n <= 70; ++n) {
        rig.frames(1);
        const float t = n * k_step;  // seconds the shake has run after this frame's end
        const float roll = rig.cam->rotZ;
        // The roll may reach 5 x (1 - t), for example 3 degrees at 0.4 s. A frame that falls on
        // one second within rounding is left unchecked, as it may count as either side.
        if (t <= 1 - 1e-4f) {
            EXPECT_LE(std::fabs(roll), 5 * (1 - t) + 1e-4f) << "frame " << n;
            largest = std::max(largest, std::fabs(roll));
        } else if (t > 1 + 1e-4f) {
            EXPECT_EQ(roll, 0.0f) << "frame " << n;
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
    // A roll stuck at zero would pass the envelope, so some real movement is required.
    EXPECT_GT(largest, 1.0f) << "it did shake";

    for (float duration : {0.0f, -1.0f}) {
        SCOPED_TRACE(duration);
        // A duration of zero or less must give no roll, neither at once nor in later frames.
        rig.cam->Shake(5, duration);
        EXPECT_EQ(rig.cam->rotZ, 0.0f);
        rig.frames(3);
        EXPECT_EQ(rig.cam->rotZ, 0.0f);
    }
}

TEST(LookCamera, ANaNSensitivityFreezesTheLookWithOneMessage) {
    LookRig rig;
    // NaN would spread into the angles and then pass through comparisons unnoticed, hence the
    // exact zeros below. Twenty frames must give one message, not twenty.
    rig.cam->sensitivity = NAN;
    TouchWorld::hold(*rig.look, 1, 1);
    LogCapture log;
    rig.frames(20);
    EXPECT_EQ(rig.cam->rot_x(), 0);
    EXPECT_EQ(rig.cam->rot_y(), 0);
    EXPECT_EQ(log.count("/View: Velk_FPSCamera: sensitivity nan is not a finite number"), 1u) << log.text();
}

struct RotatorRig : TouchWorld {
    MouseRotator* rot = nullptr;
    // A rest pose other than identity shows that the component turns from its starting orientation
    // and does not overwrite it.
    Quaternion rest = Quaternion::euler(0, 90, 0);
    RotatorRig() {
        Scene::BuildScope build(scene);
        GameObject& head = scene.create_object("Head");
        head.transform().set_local_rotation(rest);
        rot = &head.add_component<MouseRotator>();
        rot->camJoystick = Ref<Joystick>(look);
        rot->uiManager = Ref<UI_Manager>(menus);
    }
    // The rotation relative to the rest orientation.
    Quaternion turn() const { return rest.inverse() * rot->transform().local_rotation(); }
};

float angle_between(const Quaternion& a, const Quaternion& b) { return Quaternion::angle(a, b); }

TEST(LookRotator, StopsAtTheEdgeOfItsRangeAndStaysThereWhenReleased) {
    struct Case {
        const char* name;
        Vector2 stick;
        float slider;
        Vector3 target;  // degrees: pitch (x), yaw (y)
    };
    const Case cases[] = {
        {"full right", {1, 0}, 1, {0, 35, 0}},
        {"full left", {-1, 0}, 1, {0, -35, 0}},
        {"full up", {0, 1}, 1, {35, 0, 0}},
        {"slider 0", {1, 1}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RotatorRig rig;
        rig.slider->value = c.slider;
        TouchWorld::hold(*rig.look, c.stick.x, c.stick.y);
        float last = 0;
        for (int i = 0; i < 150; ++i) {
            rig.frames(1);
            const float y = rig.rot->follow_angles().y;
            // Critically damped: the applied yaw moves one way and never passes the target.
            EXPECT_LE(std::fabs(y), std::fabs(rig.rot->target_angles().y) + 1e-4f) << "frame " << i;
            // Absolute values let one check serve left and right: the smoothed yaw may not fall
            // back towards zero.
            EXPECT_GE(std::fabs(y), std::fabs(last) - 1e-4f) << "frame " << i;
            last = y;
        }
        TouchWorld::hold(*rig.look, 0, 0);
        // Time for the smoothing to close in on the target, and proof that letting go does not
        // recentre the view.
        rig.frames(100);
        EXPECT_NEAR(rig.rot->target_angles().x, c.target.x, 1e-3f);
        EXPECT_NEAR(rig.rot->target_angles().y, c.target.y, 1e-3f);
        EXPECT_NEAR(rig.rot->follow_angles().x, c.target.x, 0.01f);
        EXPECT_NEAR(rig.rot->follow_angles().y, c.target.y, 0.01f);
        // Target pitch counts up as positive while a positive Euler x tilts down, hence the minus
        // sign.
        EXPECT_LT(angle_between(rig.turn(), Quaternion::euler(-c.target.x, c.target.y, 0)), 0.05f);
        if (c.target.x > 0) {
            EXPECT_GT((rig.rot->transform().rotation() * Vector3::forward()).y, 0.3f) << "up raises the view";
        }
    }
}

TEST(LookRotator, PointerModeSpansTheRangeAcrossTheScreen) {
    // The screen maps linearly onto -35 to 35 degrees. Pixel 320 of 1280 is a quarter of the way,
    // so -35 + 0.25 x 70 = -17.5; pixel 180 of 720 gives the same pitch.
    struct Case {
        Vector2 pointer;  // pixels on the default 1280 x 720 screen
        Vector3 target;
    };
    const Case cases[] = {
        {{640, 360}, {0, 0, 0}},
        {{1280, 360}, {0, 35, 0}},
        {{0, 720}, {35, -35, 0}},
        {{320, 180}, {-17.5f, -17.5f, 0}},
        {{5000, -900}, {-35, 35, 0}},  // off the screen: held at the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << ", " << c.pointer.y);
        RotatorRig rig;
        rig.rot->relative = false;
        rig.input.push_pointer(c.pointer.x, c.pointer.y);
        rig.frames(200);
        EXPECT_NEAR(rig.rot->target_angles().x, c.target.x, 1e-3f);
        EXPECT_NEAR(rig.rot->target_angles().y, c.target.y, 1e-3f);
        EXPECT_NEAR(rig.rot->follow_angles().y, c.target.y, 0.01f);
    }
}

}  // namespace
