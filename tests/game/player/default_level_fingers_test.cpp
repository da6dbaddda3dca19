// The default level played through its touch HUD by two thumbs alone, no
// key and no mouse: the HUD shows with the first finger, the stick walks the
// player into the house, the use button (shown only on a pickup) takes a
// scope onto the rifle and then the pistol, the player walks out again, the
// fire button shoots a bunny until it falls, and the reload button reloads.
// Every finger goes where the scene says its control is; where to walk and
// look is read from the level's own places.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/box_collider.h"
#include "engine/scene/registry.h"
#include "game/enemies/killer_bunny.h"
#include "game/game_components.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"
#include "game/weapons/old_pistol.h"
#include "tests/game/player/fingers.h"

using namespace warren;
using warren::test::Fingers;

namespace {

constexpr const char* k_weapons = "/HUD/Weapons/TouchHudWeapons/";

struct DefaultLevelByFingers : warren::test::HudLevel {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load("levels/default.json"));
        // The spawner sends no more bunnies: the three in the yard are enough.
        scene.find("/BunnySpawner")->set_active(false);
        thumbs.frames(10);
    }
    TouchButton& button(const char* name) { return thumbs.control<TouchButton>(std::string(k_weapons) + name); }
    Vector3 at(const char* path) {
        GameObject* o = scene.find(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->transform().position() : Vector3{};
    }
    float flat_distance(Vector3 to) const {
        const Vector3 p = player->transform().position();
        return std::hypot(to.x - p.x, to.z - p.z);
    }
    // Walks to `to` (on the ground), turning towards it with the right thumb
    // and leaning the stick forward once it faces the way. False after
    // `seconds` without arriving.
    bool walk_to(Vector3 to, float seconds = 20) {
        for (int i = 0; i < static_cast<int>(seconds / Fingers::k_dt); ++i) {
            if (flat_distance(to) < 0.35f) {
                thumbs.stop(*stick);
                thumbs.frames(15);
                return true;
            }
            const Vector3 eye = view->position();
            const float off = thumbs.face(*look, *view, {to.x, eye.y, to.z}, degrees_per_px);
            thumbs.lean(*stick, 0, off < 25 ? 0.7f : 0);
            thumbs.frames(1);
        }
        thumbs.stop(*stick);
        const Vector3 p = player->transform().position();
        ADD_FAILURE() << "stopped at (" << p.x << ", " << p.z << ") on the way to (" << to.x << ", " << to.z << ")";
        return false;
    }
    // Turns the view onto `target` until it is within `degrees`.
    bool look_at(Vector3 target, float degrees = 0.6f, int max_frames = 300) {
        for (int i = 0; i < max_frames; ++i) {
            if (thumbs.face(*look, *view, target, degrees_per_px, 8) < degrees) {
                thumbs.lift_look();
                thumbs.frames(2);
                return true;
            }
            thumbs.frames(1);
        }
        return false;
    }
    // Looks at a pickup on the table and taps use, which shows only now.
    void take(const char* pickup) {
        SCOPED_TRACE(pickup);
        GameObject* p = scene.find(std::string("/Level/House/Pickups/") + pickup);
        ASSERT_NE(p, nullptr);
        TouchButton& use = button("Use");
        // The middle of its box, not its origin.
        const BoxCollider* box = p->get_component<BoxCollider>();
        ASSERT_TRUE(look_at(p->transform().transform_point(box ? box->center() : Vector3{})));
        thumbs.frames(2);
        ASSERT_TRUE(use.shown()) << "the crosshair is on the pickup";
        thumbs.tap(use);
        thumbs.frames(5);
        EXPECT_EQ(scene.find(std::string("/Level/House/Pickups/") + pickup), nullptr) << "taken off the table";
    }
};

TEST_F(DefaultLevelByFingers, IntoTheHouseForTheScopeAndThePistolThenOutToShootABunnyAndReload) {
    TouchButton& fire = button("Fire");
    TouchButton& use = button("Use");
    EXPECT_FALSE(stick->shown()) << "a desktop shows no HUD before a finger";
    EXPECT_FALSE(use.shown()) << "no pickup under the crosshair at the start";

    // Up the path, over the step, through the front doorway, round the
    // table to its far side: the rifle on the table lies in front of the
    // scopes from the near side.
    const Vector3 door = at("/Level/House/Trim/Step");
    const Vector3 table = at("/Level/House/Table");
    const Vector3 scope = at("/Level/House/Pickups/Pickup scope_b");
    const Vector3 gun = at("/Level/House/Pickups/Pickup drop_old_pistol");
    ASSERT_TRUE(walk_to({door.x, 0, door.z - 2.5f})) << "to the path before the house";
    EXPECT_TRUE(stick->shown()) << "the first finger shows the HUD";
    ASSERT_TRUE(walk_to({door.x, 0, door.z + 1.8f})) << "through the doorway";
    ASSERT_TRUE(walk_to({table.x + 2.0f, 0, table.z + 1.0f})) << "past the table's end";
    ASSERT_TRUE(walk_to({scope.x, 0, scope.z + 1.1f})) << "behind the table";

    // The scope goes on the rifle; then, from the near side, the pistol takes
    // the rifle's place.
    assault57* rifle = scene.find("/Player/AimPivot/Assault57")->get_component<assault57>();
    take("Pickup scope_b");
    EXPECT_TRUE(rifle->scope) << "a scope is on the rifle";
    ASSERT_TRUE(walk_to({table.x + 2.0f, 0, table.z + 1.0f})) << "back round the table's end";
    ASSERT_TRUE(walk_to({table.x + 2.0f, 0, table.z - 1.3f}));
    ASSERT_TRUE(walk_to({gun.x, 0, gun.z - 1.1f})) << "before the table";
    take("Pickup drop_old_pistol");
    ASSERT_TRUE(pc->active_old_pistol && pc->active_old_pistol->active_self()) << "the pistol is in hand";
    EXPECT_FALSE(pc->active_assault57->active_self());
    old_pistol* pistol = pc->active_old_pistol->get_component<old_pistol>();
    ASSERT_NE(pistol, nullptr);

    // Out of the house again, onto the path.
    ASSERT_TRUE(walk_to({door.x, 0, door.z + 1.8f})) << "back to the doorway";
    ASSERT_TRUE(walk_to({door.x, 0, door.z - 2.5f})) << "out on the path";

    // The nearest bunny still standing: face it and fire until it falls.
    killer_bunny* bunny = nullptr;
    for (const char* path : {"/Bunnies/Bunny 1", "/Bunnies/Bunny 2", "/Bunnies/Bunny 3"}) {
        killer_bunny* b = scene.find(path)->get_component<killer_bunny>();
        if (!b->already_died && (!bunny || flat_distance(b->transform().position()) < flat_distance(bunny->transform().position())))
            bunny = b;
    }
    ASSERT_NE(bunny, nullptr);
    const int32_t loaded_rounds = pistol->magazine_current;
    for (int shot = 0; shot < 60 && !bunny->already_died; ++shot) {
        GameObject* body = scene.find(bunny->game_object().path() + "/Body");
        if (pistol->magazine_current == 0) {
            thumbs.tap(button("Reload"));
            thumbs.frames(120);
        }
        look_at(body->transform().position(), 1.0f, 100);
        thumbs.tap(fire);  // the pistol fires once a press
        thumbs.frames(12);
    }
    EXPECT_TRUE(bunny->already_died) << "the bunny fell";
    EXPECT_LT(pistol->magazine_current, loaded_rounds) << "rounds were spent";

    // Reload: a full magazine again.
    thumbs.tap(button("Reload"));
    thumbs.frames(150);
    EXPECT_EQ(pistol->magazine_current, pistol->magazine_max) << "reloaded";
    EXPECT_FALSE(scene.service<InputSystem>().state().any_key()) << "every finger has lifted";
}

}  // namespace
