// The sandbox played by two thumbs alone, no key and no mouse: the touch
// HUD's stick walks, its look area turns the view, and the physics gun's aim
// pad catches a crate under the crosshair and, dragged, turns the view so
// the crate is carried round; lifted, the crate is let go. The gravity gun,
// which needs keys, is shown as unavailable on a touch device. Fingers go
// where the scene says the controls are.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui_button.h"
#include "game/game_components.h"
#include "game/player/polygon_fps_controller.h"
#include "game/sandbox/phys_gun.h"
#include "tests/game/player/fingers.h"

using namespace warren;
using warren::test::Fingers;

namespace {

struct SandboxByFingers : warren::test::HudLevel {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("levels/sandbox.json"));
        // No balls from the sky, no bunny: only the thumbs move things.
        if (GameObject* s = scene.find("/Ball Spawner")) s->set_active(false);
        thumbs.frames(10);
    }
    float yaw() const {
        const Vector3 f = view->forward();
        return std::atan2(f.x, f.z) * 57.29578f;
    }
};

TEST_F(SandboxByFingers, TheThumbsWalkLookAndCarryACrateWithThePhysicsGun) {
    // Walk: the stick leaned ahead for a second.
    const Vector3 start = player->transform().position();
    thumbs.lean(*stick, 0, 0.7f);
    thumbs.frames(50);
    thumbs.stop(*stick);
    thumbs.frames(20);
    const Vector3 walked = player->transform().position();
    EXPECT_GT((walked - start).magnitude(), 1.5f) << "a second of walking";

    // Look: a drag across the look area turns the view.
    const float yaw0 = yaw();
    for (int i = 0; i < 10; ++i) {
        thumbs.drag_look(*look, {10, 0});
        thumbs.frames(1);
    }
    thumbs.lift_look();
    thumbs.frames(2);
    EXPECT_NEAR(yaw() - yaw0, 100 * degrees_per_px, 0.5f) << "100 px of drag";

    // The small crate on top of two others in the crosshair (a light one
    // that keeps up with the view).
    GameObject* crate = scene.find("/Level/Bodies/Small Crate 3");
    ASSERT_NE(crate, nullptr);
    RigidBody* body = crate->get_component<RigidBody>();
    ASSERT_NE(body, nullptr);
    bool facing = false;
    for (int i = 0; i < 300 && !facing; ++i) {
        facing = thumbs.face(*look, *view, crate->transform().position(), degrees_per_px, 8) < 0.5f;
        thumbs.frames(1);
    }
    thumbs.lift_look();
    thumbs.frames(2);
    ASSERT_TRUE(facing);

    // The aim pad: deflected, the gun catches the crate; the same thumb
    // dragged on turns the view and the crate goes round with it.
    GameObject* gun_object = scene.find("/Player/AimPivot/View/Physics Gun");
    ASSERT_NE(gun_object, nullptr);
    PhysGun* gun = gun_object->get_component<PhysGun>();
    Joystick* aim = gun_object->get_component<Joystick>();
    ASSERT_TRUE(gun && aim);
    ASSERT_TRUE(aim->shown());
    const Vector2 centre = aim->center_pixels(thumbs.screen());
    const float r = aim->radius_pixels(thumbs.screen());
    thumbs.finger(5, TouchPhase::began, centre);
    thumbs.frames(1);

    Vector2 at = centre + Vector2{r * 0.3f, 0};
    thumbs.finger(5, TouchPhase::moved, at);
    thumbs.frames(5);
    ASSERT_EQ(gun->_grabbedObject.get(), body) << "the crate under the crosshair is caught, not "
                                               << (gun->_grabbedObject ? gun->_grabbedObject->game_object().path() : "nothing");
    const Vector3 caught = crate->transform().position();
    // Up off the crates under it, then round to the left, slowly enough
    // that the crate stays under the crosshair as the gun carries it.
    const float yaw1 = yaw();
    for (int i = 0; i < 60; ++i) {
        at += i < 15 ? Vector2{0, 1} : Vector2{-2, 0};
        thumbs.finger(5, TouchPhase::moved, at);
        thumbs.frames(1);
    }
    thumbs.frames(20);
    EXPECT_LT(yaw() - yaw1, -20.0f) << "the aim pad's thumb turns the view";
    EXPECT_EQ(gun->_grabbedObject.get(), body) << "still carried";
    EXPECT_GT((crate->transform().position() - caught).magnitude(), 1.0f) << "the crate went round with the view";
    thumbs.finger(5, TouchPhase::ended, at);
    thumbs.frames(3);
    EXPECT_EQ(gun->_grabbedObject.get(), nullptr) << "let go with the thumb";
}

// On a touch device the gravity gun's button and its row in the inventory
// say it needs a keyboard and select nothing; the other tools' buttons
// select theirs.
TEST_F(SandboxByFingers, TheGravityGunIsUnavailableOnATouchDevice) {
    scene.service<InputSystem>().set_touch_device(true);
    GameObject* gravity = scene.find_by_path("/Player/AimPivot/View/Gravity Gun");
    GameObject* touch_gravity = scene.find_by_path("/Player/AimPivot/View/Touch Gravity Gun");
    ASSERT_TRUE(gravity && touch_gravity);
    TouchButton& keyboard_only = thumbs.control<TouchButton>("/UI/Gravity Gun Button");
    EXPECT_TRUE(keyboard_only.unavailable());
    thumbs.tap(keyboard_only);
    thumbs.frames(2);
    EXPECT_FALSE(gravity->active_self()) << "the gravity gun is not drawn";
    thumbs.tap(thumbs.control<TouchButton>("/UI/Touch Gravity Gun Button"));
    thumbs.frames(2);
    EXPECT_TRUE(touch_gravity->active_self()) << "the touch gravity gun is";
    // The inventory's row for it: a press there is ignored as well.
    UIButton* row = scene.find_by_path("/UI/Inventory/Weapons/Gravity Gun")->get_component<UIButton>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->unavailable());
    row->click();
    thumbs.frames(2);
    EXPECT_EQ(row->clicks(), 0);
    EXPECT_FALSE(gravity->active_self());
    EXPECT_TRUE(touch_gravity->active_self());
    scene.service<InputSystem>().set_touch_device(false);
    EXPECT_FALSE(row->unavailable()) << "with a keyboard it chooses the gravity gun";
}

}  // namespace
