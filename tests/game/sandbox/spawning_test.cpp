// The spawn point under the crosshair and the timed spawner, on a real
// Bullet world.

#include <gtest/gtest.h>

#include <vector>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/physics/sphere_collider.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/spawner.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

struct Registered : ::testing::Environment {
    void SetUp() override { register_engine_and_game(); }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

void expect_near(const Vector3& a, const Vector3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// A template the spawners copy: a small ball with a body, tagged so the
// copies can be counted.
GameObject& ball_template(Scene& scene) {
    GameObject& t = scene.create_template("Ball");
    t.set_tag("spawned");
    t.add_component<SphereCollider>();
    t.add_component<RigidBody>().set_mass(1);
    return t;
}

size_t copies(Scene& scene) { return scene.find_objects_with_tag("spawned").size(); }

TEST(CheckRaycastSpawnPoint, TheSurfaceUnderTheCrosshairOrThirtyMetresAhead) {
    struct Case {
        const char* what;
        Vector3 look;              // a point the view looks at, from (0, 1.5, 0)
        float wall_z;              // a wall across the view there; 0 for none
        int wall_layer;
        bool hits;
        Vector3 expected;          // the hit point, when it hits
    };
    const Case cases[] = {
        {"a wall 10 m ahead: its near face", {0, 1.5f, 10}, 10, 0, true, {0, 1.5f, 9.5f}},
        {"the floor below the view", {0, 0, 3}, 0, 0, true, {0, 0, 3}},
        {"nothing ahead but the sky", {0, 30, 10}, 0, 0, false, {}},
        {"a wall beyond the 30 m reach", {0, 1.5f, 10}, 35, 0, false, {}},
        {"a wall on the ignore-raycast layer", {0, 1.5f, 10}, 10, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SandboxWorld w;
        if (c.wall_z != 0) w.wall("Wall", {0, 1.5f, c.wall_z}, {20, 10, 1}).set_layer(c.wall_layer);
        CheckRaycast& point = w.scene.create_object("SpawnPoint").add_component<CheckRaycast>();
        w.look_at(c.look);
        w.frames(1);
        const Transform& view = w.view->transform();
        if (c.hits) {
            expect_near(point.spawnPos, c.expected, 0.01f);  // within the floor's collision margin
        } else {
            // In mid-air along the view ray, which starts on the near plane.
            const Vector3 ahead = view.position() + view.forward() * (w.camera->near_clip + CheckRaycast::maxGrabDistance);
            expect_near(point.spawnPos, ahead, 1e-3f);
        }
    }
}

TEST(CheckRaycastSpawnPoint, FollowsTheViewEveryFrameAndKeepsItsLastPointWithoutACamera) {
    SandboxWorld w;
    CheckRaycast& point = w.scene.create_object("SpawnPoint").add_component<CheckRaycast>();
    w.look_at({0, 0, 3});
    w.frames(1);
    expect_near(point.spawnPos, {0, 0, 3}, 0.01f);
    w.look_at({0, 0, 6});
    w.frames(1);
    expect_near(point.spawnPos, {0, 0, 6}, 0.01f);

    LogCapture log;
    w.view->set_active(false);
    w.frames(3);
    expect_near(point.spawnPos, {0, 0, 6}, 0.01f);
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_NE(log.lines[0].text.find("/SpawnPoint: CheckRaycast: there is no main camera"), std::string::npos)
        << log.text();
}

// Frame numbers (from 1) in which the count of copies rose.
std::vector<int> spawn_frames(SandboxWorld& w, int frames, float dt) {
    std::vector<int> at;
    size_t before = copies(w.scene);
    for (int f = 1; f <= frames; ++f) {
        w.frames(1, dt);
        if (copies(w.scene) != before) at.push_back(f);
        before = copies(w.scene);
    }
    return at;
}

TEST(SpawnerTimer, FirstCopyAfterTheIntervalOrAtStartAndTheLeftoverIsDropped) {
    struct Case {
        const char* what;
        float frequency, dt;
        bool on_start;
        int frames;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"every 6 s at 0.25 s a frame", 6, 0.25f, false, 50, {24, 48}},
        {"with spawnOnStart: at the first frame as well", 6, 0.25f, true, 50, {1, 24, 48}},
        // 0.3 s frames: 1.2 s at the copy; the 0.2 s over is dropped, so the
        // next copy is 4 frames later, not 3.
        {"leftover time dropped at each copy", 1, 0.3f, false, 12, {4, 8, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SandboxWorld w;
        GameObject& t = ball_template(w.scene);
        GameObject& o = w.scene.create_object("Spawner");
        o.transform().set_position({0, 10, 0});
        Spawner& s = o.add_component<Spawner>();
        s.templateToSpawn = Ref<GameObject>(&t);
        s.spawnFrequency = c.frequency;
        s.spawnOnStart = c.on_start;
        s.moveAmount = 0;
        s.turnAmount = 0;
        EXPECT_EQ(spawn_frames(w, c.frames, c.dt), c.expected);
    }
}

TEST(SpawnerMotion, MovesAndTurnsPerFrameWhateverTheFrameTimeAndCopiesWithNoRotation) {
    for (float dt : {0.02f, 0.2f}) {
        SCOPED_TRACE(testing::Message() << "frame time " << dt);
        SandboxWorld w;
        GameObject& t = ball_template(w.scene);
        t.get_component<RigidBody>()->set_use_gravity(false);
        GameObject& o = w.scene.create_object("Spawner");
        o.transform().set_position({2, 10, 0});
        Spawner& s = o.add_component<Spawner>();
        s.templateToSpawn = Ref<GameObject>(&t);
        s.spawnFrequency = 100;
        s.moveAmount = 1;
        s.turnAmount = 90;
        // A square of 1 m sides, one side a frame: +z, then +x, -z, -x.
        const Vector3 corners[] = {{2, 10, 1}, {3, 10, 1}, {3, 10, 0}, {2, 10, 0}};
        for (const Vector3& corner : corners) {
            w.frames(1, dt);
            expect_near(o.transform().position(), corner, 1e-4f);
        }
        EXPECT_LT(Quaternion::angle(o.transform().rotation(), Quaternion::identity()), 0.01f) << "four quarter turns";

        w.frames(1, dt);  // a quarter turned, one side along: the copy is where it stood, unturned
        s.Spawn();
        std::vector<GameObject*> made = w.scene.find_objects_with_tag("spawned");
        ASSERT_EQ(made.size(), 1u);
        expect_near(made[0]->transform().position(), o.transform().position(), 1e-4f);
        EXPECT_LT(Quaternion::angle(made[0]->transform().rotation(), Quaternion::identity()), 0.01f);
        EXPECT_GT(Quaternion::angle(o.transform().rotation(), Quaternion::identity()), 89.0f);
    }
}

// A spawner whose template holds a spawner would fill the scene without
// end; copies of copies stop after the scene's stated generations, said once.
TEST(SpawnerFaults, ASpawnerThatSpawnsSpawnersStopsAtTheCopyGenerationLimit) {
    SandboxWorld w;
    GameObject& t = ball_template(w.scene);
    Spawner& inner = t.add_component<Spawner>();
    inner.templateToSpawn = Ref<GameObject>(&t);  // every copy spawns more of itself
    inner.spawnFrequency = 0.1f;
    inner.moveAmount = inner.turnAmount = 0;
    t.get_component<RigidBody>()->set_use_gravity(false);
    Spawner& outer = w.scene.create_object("Spawner").add_component<Spawner>();
    outer.templateToSpawn = Ref<GameObject>(&t);
    outer.spawnFrequency = 0.1f;
    outer.moveAmount = outer.turnAmount = 0;
    LogCapture log;
    w.frames(50, 0.1f);  // five seconds, a copy each 0.1 s from each spawner that may make one
    // Generation 1: the level's spawner makes one copy per frame (50); each of
    // those makes generation-2 copies, which make none: at most 50 + 50 * 49 / 2.
    const size_t made = copies(w.scene);
    EXPECT_GT(made, 50u);
    EXPECT_LE(made, 50u + 50u * 49u / 2u);
    EXPECT_EQ(log.count("makes no copy of", "copies made by copies make none"), 1u) << log.text();
}

TEST(SpawnerFaults, NoTemplateCreatesNothingAndIsSaidAtLoad) {
    SandboxWorld w;
    Spawner& s = w.scene.create_object("Spawner").add_component<Spawner>();
    s.spawnFrequency = 0;
    std::vector<std::string> warnings;
    s.configuration_warnings(warnings);
    field_rule_warnings(s, warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("templateToSpawn is not set"), std::string::npos);
    EXPECT_NE(warnings[1].find("every frame"), std::string::npos);
    LogCapture log;
    w.frames(5);
    s.Spawn();
    EXPECT_EQ(copies(w.scene), 0u);
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

}  // namespace
