// The default level's pickups and fire axe: the catalogue names a pickup
// template for every row, the pickups on the house's table are pickups of
// those items, a copy of each template falls and comes to rest, and the axe
// has its blade, its swing sound and its poses.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/anim/pose_driver.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/player/equipment.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/axe.h"
#include "game/weapons/crowbar_hit.h"

using namespace warren;

namespace {

struct DefaultLevelPickups : ::testing::Test {
    Scene scene;
    LoadResult loaded;
    polygon_fps_controller* pc = nullptr;
    void SetUp() override {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        loaded = load_level_file(scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        GameObject* player = scene.find("/Player");
        ASSERT_NE(player, nullptr);
        pc = player->get_component<polygon_fps_controller>();
        ASSERT_NE(pc, nullptr);
    }
};

TEST_F(DefaultLevelPickups, EveryRowHasItsPickupAndTheTableHoldsPickups) {
    for (const std::string& w : loaded.warnings)
        for (const char* type : {"polygon_fps_controller", "equipment", "axe", "crowbar_hit"})
            EXPECT_EQ(w.find(std::string(": ") + type + ":"), std::string::npos) << w;

    // Every template set (a wrong or missing one is a load warning, above).
    const auto templates = attachment_set<Ref<GameObject>>::members();
    for (size_t i = 0; i < k_attachment_count; ++i) EXPECT_TRUE(pc->pickups.*templates[i]) << k_attachment_names[i];
    EXPECT_TRUE(pc->drop_assault57 && pc->drop_fireaxe && pc->drop_old_pistol);

    // The table: pickups of known items, the pistol and the axe among them.
    GameObject* table = scene.find("/Level/House/Pickups");
    ASSERT_NE(table, nullptr);
    std::set<std::string> ids;
    for (Transform* t : table->transform().children()) {
        GameObject& o = t->game_object();
        SCOPED_TRACE(o.path());
        EXPECT_EQ(o.tag(), "eq");
        const equipment* eq = o.get_component<equipment>();
        ASSERT_NE(eq, nullptr);
        ids.insert(eq->ID);
        EXPECT_NE(o.get_component<BoxCollider>(), nullptr);
        EXPECT_NE(o.get_component<RigidBody>(), nullptr);
    }
    for (const char* id : {"old_pistol", "axe", "scope_b", "red_dot_a", "lamp_a", "laser_a", "suppressor_a"})
        EXPECT_TRUE(ids.count(id)) << id;
}

TEST_F(DefaultLevelPickups, ADroppedCopyOfEachFallsAndComesToRest) {
    std::vector<Ref<GameObject>> copies;
    const auto templates = attachment_set<Ref<GameObject>>::members();
    std::vector<GameObject*> all;
    for (size_t i = 0; i < k_attachment_count; ++i) all.push_back((pc->pickups.*templates[i]).get());
    for (GameObject* t : {pc->drop_assault57.get(), pc->drop_fireaxe.get(), pc->drop_old_pistol.get()}) all.push_back(t);
    // Side by side over the grass by the yard's east wall, 1.5 m up.
    float x = 8;
    for (GameObject* t : all) {
        ASSERT_NE(t, nullptr);
        copies.emplace_back(&scene.instantiate(*t, {x, 1.5f, 16}, Quaternion::identity()));
        x += 0.6f;
    }
    for (int i = 0; i < 200; ++i) scene.frame(0.02f);
    for (const Ref<GameObject>& c : copies) {
        ASSERT_TRUE(c);
        SCOPED_TRACE(c->path());
        EXPECT_LT(c->transform().position().y, 0.3f) << "on the ground";
        EXPECT_GT(c->transform().position().y, -0.05f) << "not through it";
        EXPECT_LT(c->get_component<RigidBody>()->velocity().magnitude(), 0.05f) << "at rest";
    }
}

TEST_F(DefaultLevelPickups, TheFireAxeHasItsBladeSoundAndSwing) {
    // The third held weapon, put away at the start (the rifle is drawn).
    GameObject* holder = pc->active_fireaxe.get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->path(), "/Player/AimPivot/FireAxe");
    EXPECT_FALSE(holder->active_self());
    const axe* a = holder->get_component<axe>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->axe_hit_sound);
    ASSERT_TRUE(a->Clip_on_point);
    EXPECT_NE(a->Clip_on_point->get_component<AudioSource>(), nullptr);
    GameObject* blade = a->hit_collider.get();
    ASSERT_NE(blade, nullptr);
    EXPECT_FALSE(blade->active_self()) << "live only while a swing runs";
    ASSERT_NE(blade->get_component<crowbar_hit>(), nullptr);
    EXPECT_GT(blade->get_component<crowbar_hit>()->dmg, 0);
    ASSERT_NE(blade->get_component<RigidBody>(), nullptr);
    EXPECT_TRUE(blade->get_component<RigidBody>()->is_kinematic()) << "moved by the swing";
    const PoseDriver* poses = holder->get_component<PoseDriver>();
    ASSERT_NE(poses, nullptr);
    bool swings = false;
    for (const auto& rule : poses->rules)
        for (int32_t v : rule.values) swings = swings || (rule.parameter == "axe" && v == 3);
    EXPECT_TRUE(swings) << "a pose for the swing's code 3";
}

}  // namespace
