// What every joint keeps when its bodies are rebuilt, on the real Bullet world.

#include <cmath>

#include "engine/core/log.h"
#include "tests/engine/physics/physics_fixture.h"

namespace warren::test {
namespace {

constexpr float k_tolerance_degrees = 3.0f;  // what the solver lets a limit give under a hard push
constexpr float k_step = 0.02f;

// A bone 1 m long along y, 0.2 m thick.
GameObject& bone(Scene& s, const char* name, const Vector3& centre) {
    GameObject& o = s.create_object(name);
    o.transform().set_position(centre);
    o.add_component<BoxCollider>().set_size({0.2f, 1, 0.2f});
    o.add_component<RigidBody>();
    return o;
}
Vector3 top(GameObject& o) { return o.transform().transform_point({0, 0.5f, 0}); }

// The rest pose outlives the rebuild of a kinematic switch: turned past its
// limit while kinematic (with no gravity to help), a body made dynamic is
// brought back within the limit of its first pose.
TEST(JointRebuild, AHingeMadeDynamicKeepsTheLimitsOfItsRestPose) {
    Scene s;
    PhysicsWorld::of(s);
    GameObject& o = bone(s, "Arm", {0, 2, 0});
    RigidBody& rb = *o.get_component<RigidBody>();
    rb.set_use_gravity(false);
    rb.set_kinematic(true);
    auto& hinge = o.add_component<HingeJoint>();
    hinge.set_axis({1, 0, 0});
    hinge.set_limits(true, -30, 30);
    hinge.set_anchor({0, 0.5f, 0});
    s.frame(k_step);
    ASSERT_TRUE(hinge.in_world());
    const Quaternion turn = Quaternion::euler(60, 0, 0);  // about x, through the anchor
    o.transform().set_rotation(turn);
    o.transform().set_position(Vector3(0, 2.5f, 0) + turn * Vector3(0, -0.5f, 0));
    s.frame(k_step);
    rb.set_kinematic(false);
    for (int i = 0; i < 100; ++i) s.frame(k_step);
    EXPECT_TRUE(hinge.in_world());
    EXPECT_LT(Quaternion::angle(o.transform().rotation(), Quaternion::identity()), 30.0f + k_tolerance_degrees);
    EXPECT_LT(Vector3::distance(top(o), {0, 2.5f, 0}), 0.02f);
    EXPECT_LT(std::fabs(hinge.angle()), 30.0f + k_tolerance_degrees);
}

}  // namespace
}  // namespace warren::test
