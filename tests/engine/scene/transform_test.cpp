/*
 * Checks the transform hierarchy: changing parents, refusing bad input, converting between local
 * and world space, and moving and turning. Each test starts from the same two unparented objects,
 * a parent that is moved, turned 90 degrees about y and scaled by 2, and a child with a pose of
 * its own. Expected values are worked out by hand from that turn, which takes +z to +x and +x to
 * -z.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Compares each component by itself, so a failure names the axis that is off.
void expect_near(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class Transforms : public ::testing::Test {
protected:
    // Declared first because members are initialized in order and both references below are made
    // from it.
    Scene scene;
    GameObject& parent = scene.create_object("parent");
    GameObject& child = scene.create_object("child");
    void SetUp() override {
        parent.transform().set_position({1, 2, 3});
        parent.transform().set_rotation(Quaternion::euler(0, 90, 0));
        parent.transform().set_local_scale({2, 2, 2});
        child.transform().set_position({4, 0, 0});
        child.transform().set_rotation(Quaternion::euler(10, 20, 30));
    }
};

TEST_F(Transforms, ReparentingKeepsTheWorldPose) {
    const Vector3 p = child.transform().position();
    const Quaternion r = child.transform().rotation();
    ASSERT_TRUE(child.transform().set_parent(&parent.transform()));
    expect_near(child.transform().position(), p);
    // Compared by the angle between them, since a quaternion and its negative stand for the same
    // turn.
    EXPECT_LT(Quaternion::angle(child.transform().rotation(), r), 0.01f);
    // The parent scales by 2, so a world scale of 1 means that the child's local scale became one
    // half.
    expect_near(child.transform().lossy_scale(), {1, 1, 1});
    // Local values are now relative to the parent: (4,0,0) - (1,2,3) = (3,-2,-3), unturned by -90 about y, halved.
    expect_near(child.transform().local_position(), {1.5f, -1.0f, 1.5f});
    // Moving the parent carries the child along.
    parent.transform().translate({0, 5, 0}, Space::world);
    expect_near(child.transform().position(), p + Vector3{0, 5, 0});
    // Without keep-world the local values stay and the world pose moves.
    GameObject& other = scene.create_object("other");
    // At the origin, with no turn or scale, this parent makes world and local position the same,
    // which the check against local below relies on.
    other.transform().set_position({0, 0, 0});
    Vector3 local = child.transform().local_position();
    child.transform().set_parent(&other.transform(), false);
    expect_near(child.transform().local_position(), local);
    expect_near(child.transform().position(), local);
    EXPECT_EQ(other.transform().child_count(), 1u);
    EXPECT_EQ(parent.transform().child_count(), 0u);
}

TEST_F(Transforms, RefusesCyclesAndNonFiniteValues) {
    child.transform().set_parent(&parent.transform());
    LogCapture log;
    // The child already hangs under the parent, so this would close a loop.
    EXPECT_FALSE(parent.transform().set_parent(&child.transform()));
    EXPECT_EQ(parent.transform().parent(), nullptr);
    Vector3 before = child.transform().local_position();
    child.transform().set_local_position({std::nanf(""), 0, 0});
    child.transform().set_position({0, INFINITY, 0});
    expect_near(child.transform().local_position(), before);
    // One line for each refusal: the cycle, the NaN and the infinity.
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_TRUE(log.contains("/parent/child"));
}

TEST_F(Transforms, PointAndDirectionConversionsRoundTrip) {
    child.transform().set_parent(&parent.transform());
    const Vector3 pts[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 7}};
    for (const Vector3& v : pts) {
        expect_near(child.transform().inverse_transform_point(child.transform().transform_point(v)), v);
        expect_near(child.transform().inverse_transform_direction(child.transform().transform_direction(v)), v);
        expect_near(child.transform().inverse_transform_vector(child.transform().transform_vector(v)), v);
    }
    // The parent turned 90° about y and scaled by 2: local forward 1 m is world right 2 m.
    expect_near(parent.transform().transform_point({0, 0, 1}), Vector3{1, 2, 3} + Vector3{2, 0, 0});
    // Directions are only turned and keep length 1; vectors are turned and scaled, giving length
    // 2. Neither gets the parent's position.
    expect_near(parent.transform().transform_direction({0, 0, 1}), {1, 0, 0});
    expect_near(parent.transform().transform_vector({0, 0, 1}), {2, 0, 0});
}

TEST_F(Transforms, RotateTranslateAndRotateAround) {
    // The child has no parent in this test, so its local and world values agree.
    Transform& t = child.transform();
    t.set_rotation(Quaternion::identity());
    t.set_position({0, 0, 0});
    t.rotate({0, 90, 0});                      // now facing +x
    t.translate({0, 0, 2});                    // along its own forward
    expect_near(t.position(), {2, 0, 0});
    t.translate({0, 0, 2}, Space::world);
    expect_near(t.position(), {2, 0, 2});
    t.rotate({1, 0, 0}, 90, Space::world);     // world x: forward stays +x
    expect_near(t.forward(), {1, 0, 0});
    // A quarter turn about y through the origin takes (x, z) to (z, -x), so (2, 0, 2) becomes (2,
    // 0, -2).
    t.rotate_around({0, 0, 0}, {0, 1, 0}, 90);
    expect_near(t.position(), {2, 0, -2});
    // The target is straight above, so the view direction is parallel to the y axis, the edge case
    // for building a rotation from a direction.
    t.look_at({2, 5, -2});
    expect_near(t.forward(), {0, 1, 0});
    EXPECT_EQ(child.transform().find("nothing"), nullptr);
}

}  // namespace
