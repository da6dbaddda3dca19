// The capsule character controller against real geometry.

#include <cmath>

#include "engine/core/log.h"
#include "engine/level/scene_dump.h"
#include "tests/engine/physics/physics_fixture.h"

namespace warren::test {
namespace {

// A 2 m capsule of radius 0.5 whose feet are at the object's origin.
class CharacterTest : public PhysicsTest {
protected:
    CharacterController& character(const Vector3& feet) {
        GameObject& o = object("Player", feet);
        auto& cc = o.add_component<CharacterController>();
        cc.set_center({0, 1, 0});
        return cc;
    }
    float feet_y(const CharacterController& cc) const { return cc.transform().position().y; }
    void walk(CharacterController& cc, const Vector3& velocity, int steps) {
        for (int i = 0; i < steps; ++i) {
            cc.simple_move(velocity);
            step();
        }
    }
};

TEST_F(CharacterTest, FallsAndIsGroundedOnTheFloor) {
    floor();
    auto& cc = character({0, 3, 0});
    // Dumps (and so traces) carry the flag among the controller's state.
    auto dumped_grounded = [&] { return dump_component(cc)["fields"]["is_grounded"]; };
    walk(cc, {}, 5);
    EXPECT_FALSE(cc.is_grounded());
    EXPECT_EQ(dumped_grounded(), false);
    EXPECT_LT(cc.velocity().y, -0.5f);
    walk(cc, {}, 80);
    EXPECT_TRUE(cc.is_grounded());
    EXPECT_EQ(dumped_grounded(), true);
    EXPECT_NEAR(feet_y(cc), 0.0f, 0.03f);
    walk(cc, {2, 0, 0}, 25);
    EXPECT_TRUE(cc.is_grounded());
    EXPECT_NEAR(cc.velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(cc.velocity().y, 0.0f, 1e-3f);

    // Rays and rigid bodies see the capsule.
    RaycastHit hit;
    ASSERT_TRUE(world.raycast(cc.capsule_center() + Vector3(-5, 0, 0), {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider, &cc);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_FALSE(world.raycast(cc.capsule_center(), {1, 0.2f, 0}, hit));  // a view from inside passes out of it
    EXPECT_FALSE(world.raycast(cc.capsule_center(), {0, 1, 0}, hit));

    // Game code lifting it (a jump) is not pulled back to the ground.
    cc.transform().translate({0, 0.1f, 0}, Space::world);
    cc.simple_move({});
    EXPECT_FALSE(cc.is_grounded());
    EXPECT_EQ(dumped_grounded(), false);
    EXPECT_GT(feet_y(cc), 0.09f);
}

TEST_F(CharacterTest, SlidesAlongAWall) {
    floor();
    static_box("Wall", {0, 1, 2}, {20, 2, 0.2f});  // near face at z 1.9
    auto& cc = character({0, 0, 0});
    walk(cc, {3, 0, 3}, 60);
    EXPECT_LE(cc.transform().position().z, 1.9f - 0.5f + 1e-3f);
    EXPECT_GT(cc.transform().position().z, 1.3f);
    EXPECT_GT(cc.transform().position().x, 3.0f);  // kept sliding at its sideways speed
    EXPECT_TRUE(cc.collision_flags() & collided_sides);
}

TEST_F(CharacterTest, ClimbsStepsUpToItsStepOffset) {
    floor();
    static_box("Step", {0, 0.125f, 4}, {4, 0.25f, 4});   // 0.25 high, from z 2 to 6
    static_box("Ledge", {6, 0.3f, 4}, {4, 0.6f, 4});     // 0.6 high, from z 2 to 6
    auto& low = character({0, 0, 0});
    auto& high = character({6, 0, 0});
    for (int i = 0; i < 100; ++i) {
        low.simple_move({0, 0, 2});
        high.simple_move({0, 0, 2});
        step();
    }
    EXPECT_GT(low.transform().position().z, 3.5f);
    EXPECT_NEAR(feet_y(low), 0.25f, 0.03f);
    EXPECT_TRUE(low.is_grounded());
    EXPECT_LE(high.transform().position().z, 2.0f - 0.5f + 1e-3f);
    EXPECT_NEAR(feet_y(high), 0.0f, 0.03f);
}

// A 1.2 m wide doorway in a wall along z = 3 (z 2.9 to 3.1) with a lintel
// 2.2 m above the ground, and a step by it: the capsule (1.8 m, radius 0.4,
// step offset 0.35) walks straight through. Standing on the step its top is
// within the step offset of the lintel, so lifting it by the full step would
// put its top against the lintel's edge.
TEST_F(CharacterTest, WalksThroughADoorwayWithAStepUnderALintel) {
    struct Block {
        Vector3 centre, size;
    };
    struct Case {
        const char* name;
        std::vector<Block> steps;
        float floor_inside;  // height of the ground beyond the wall
    } cases[] = {
        {"a stone before the door, the floor inside a little higher", {{{0, 0.06f, 2.5f}, {1.6f, 0.12f, 0.8f}}, {{0, 0.03f, 6.1f}, {8, 0.06f, 6}}}, 0.06f},
        {"a sill under the doorway", {{{0, 0.1f, 3}, {1.2f, 0.2f, 1.0f}}}, 0},
        {"a raised floor from the wall on", {{{0, 0.1f, 6.5f}, {8, 0.2f, 7}}}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        PhysicsWorld::of(s);
        auto solid = [&s](const Vector3& centre, const Vector3& size) {
            GameObject& o = s.create_object("Block");
            o.transform().set_position(centre);
            o.add_component<BoxCollider>().set_size(size);
        };
        solid({0, -0.5f, 5}, {20, 1, 20});
        solid({-2.6f, 1.5f, 3}, {4, 3, 0.2f});  // to x = -0.6
        solid({2.6f, 1.5f, 3}, {4, 3, 0.2f});   // from x = 0.6
        solid({0, 2.6f, 3}, {1.2f, 0.8f, 0.2f});  // the lintel, from y = 2.2
        for (const Block& b : c.steps) solid(b.centre, b.size);
        GameObject& p = s.create_object("Player");
        auto& cc = p.add_component<CharacterController>();
        cc.set_height(1.8f);
        cc.set_radius(0.4f);
        cc.set_center({0, 0.9f, 0});
        cc.set_step_offset(0.35f);
        for (int i = 0; i < 150; ++i) {
            cc.simple_move({0, 0, 3});
            s.frame(k_step);
        }
        const Vector3 at = p.transform().position();
        EXPECT_GT(at.z, 5.0f) << at;
        EXPECT_NEAR(at.x, 0.0f, 1e-3f);
        EXPECT_NEAR(at.y, c.floor_inside, 0.03f);
        EXPECT_TRUE(cc.is_grounded());
    }
}

TEST_F(CharacterTest, StandsOnWalkableSlopesAndSlidesOffSteepOnes) {
    struct Case {
        float degrees;
        bool stays;
    } cases[] = {{20, true}, {35, true}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& ramp = s.create_object("Ramp");
        ramp.transform().set_rotation(Quaternion::euler(-c.degrees, 0, 0));  // rises toward +z
        ramp.add_component<BoxCollider>().set_size({10, 0.5f, 30});
        GameObject& p = s.create_object("Player");
        p.transform().set_position({0, 1.5f, 0});
        auto& cc = p.add_component<CharacterController>();
        cc.set_center({0, 1, 0});
        for (int i = 0; i < 60; ++i) {
            cc.simple_move({});
            s.frame(k_step);
        }
        const Vector3 settled = p.transform().position();
        for (int i = 0; i < 50; ++i) {
            cc.simple_move({});
            s.frame(k_step);
        }
        const float drift = Vector3::distance(p.transform().position(), settled);
        if (c.stays) {
            EXPECT_TRUE(cc.is_grounded());
            EXPECT_LT(drift, 1e-3f);
        } else {
            EXPECT_FALSE(cc.is_grounded());
            EXPECT_GT(drift, 0.3f);
            EXPECT_LT(p.transform().position().z, settled.z);  // down the slope
        }
    }
}

TEST_F(CharacterTest, IsPushedOutOfGeometryItStartsIn) {
    floor();
    static_box("Crate", {1.1f, 1, 0}, {1, 2, 1});  // near face at x 0.6, 0.5 m of radius
    auto& cc = character({0, 0, 0});
    cc.move({});
    const float x = cc.transform().position().x;
    EXPECT_LE(x, 0.6f - 0.5f + 1e-3f);
    EXPECT_GT(x, -0.05f);
}

TEST_F(CharacterTest, NeverPassesThroughThinWalls) {
    floor();
    static_box("Glass", {0, 1, 3}, {10, 2, 0.05f});
    auto& fast = character({0, 0, 0});
    walk(fast, {0, 0, 15}, 60);  // 0.3 m a step
    EXPECT_LT(fast.transform().position().z, 3.0f - 0.5f);
    auto& leap = character({3, 0, 0});
    leap.move({0, 0, 50});  // one long move
    EXPECT_LT(leap.transform().position().z, 3.0f - 0.5f);
    EXPECT_TRUE(leap.collision_flags() & collided_sides);

    LogCapture log;
    leap.move({0, std::nanf(""), 0});
    EXPECT_TRUE(log.contains("/Player: CharacterController refused move"));
    EXPECT_TRUE(leap.transform().position().is_finite());
}

}  // namespace
}  // namespace warren::test
