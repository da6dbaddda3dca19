// Cone-twist joints, and what every joint keeps when its bodies are rebuilt,
// on the real Bullet world.

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "engine/physics/cone_twist_joint.h"
#include "tests/engine/physics/physics_fixture.h"

namespace warren::test {
namespace {

constexpr float k_tolerance_degrees = 3.0f;  // what the solver lets a limit give under a hard push

// A bone 1 m long along y, 0.2 m thick.
GameObject& bone(Scene& s, const char* name, const Vector3& centre) {
    GameObject& o = s.create_object(name);
    o.transform().set_position(centre);
    o.add_component<BoxCollider>().set_size({0.2f, 1, 0.2f});
    o.add_component<RigidBody>();
    return o;
}
// Held at its top to `from` (the world when none), twisting about the line down the bone.
ConeTwistJoint& hang(GameObject& o, RigidBody* from, float swing_1, float swing_2, float twist) {
    auto& j = o.add_component<ConeTwistJoint>();
    j.set_anchor({0, 0.5f, 0});
    j.set_axis({0, -1, 0});
    j.set_connected_body(from);
    j.set_swing_limits(swing_1, swing_2);
    j.set_twist_limit(twist);
    return j;
}
Vector3 top(GameObject& o) { return o.transform().transform_point({0, 0.5f, 0}); }
Vector3 bottom(GameObject& o) { return o.transform().transform_point({0, -0.5f, 0}); }
Vector3 down_the_bone(GameObject& o) { return o.transform().transform_direction({0, -1, 0}); }
constexpr float k_step = 0.02f;

// A bone hanging from the world, struck hard at its foot (or spun about its
// length): it swings or twists up to its limit and no further. The axis runs
// along y, so swing 1 is the tilt toward the bone's z and swing 2 toward its x.
TEST(ConeTwistJoint, HoldsAStruckBoneWithinItsCone) {
    struct Case {
        const char* label;
        float swing_1, swing_2, twist;
        Vector3 impulse;  // at the foot, N·s
        Vector3 spin;     // rad/s given at once
        float swing_reach, twist_reach;  // the limit it is pushed up to, degrees
    } cases[] = {
        {"toward z, narrow way", 20, 60, 30, {0, 0, 6}, {}, 20, 0},
        {"toward x, wide way", 20, 60, 30, {6, 0, 0}, {}, 60, 0},
        {"diagonal, round cone", 35, 35, 30, {4, 0, 4}, {}, 35, 0},
        {"toward z, held fast that way", 0, 60, 30, {0, 0, 6}, {}, 0, 0},
        {"spun about its length", 45, 45, 30, {}, {0, 25, 0}, 0, 30},
        {"spun, twist held fast", 45, 45, 0, {}, {0, 25, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& o = bone(s, "Bone", {0, 2, 0});
        RigidBody& rb = *o.get_component<RigidBody>();
        ConeTwistJoint& j = hang(o, nullptr, c.swing_1, c.swing_2, c.twist);
        s.frame(k_step);
        ASSERT_TRUE(j.in_world());
        rb.add_force_at_position(c.impulse, bottom(o), ForceMode::impulse);
        if (c.spin.sqr_magnitude() > 0) rb.set_angular_velocity(c.spin);
        float widest = 0, most_twist = 0, drift = 0, readout_gap = 0;
        for (int i = 0; i < 150; ++i) {
            s.frame(k_step);
            const float swing = Vector3::angle(down_the_bone(o), {0, -1, 0});
            widest = std::fmax(widest, swing);
            readout_gap = std::fmax(readout_gap, std::fabs(j.swing_angle() - swing));
            if (c.spin.sqr_magnitude() > 0) {
                // Spun, it hardly swings: its turn from the start is its twist.
                const float turn = Quaternion::angle(o.transform().rotation(), Quaternion::identity());
                most_twist = std::fmax(most_twist, turn);
                readout_gap = std::fmax(readout_gap, std::fabs(std::fabs(j.twist_angle()) - turn));
            }
            drift = std::fmax(drift, Vector3::distance(top(o), {0, 2.5f, 0}));
        }
        EXPECT_LT(widest, c.swing_reach + k_tolerance_degrees);
        EXPECT_GT(widest, c.swing_reach - k_tolerance_degrees);
        EXPECT_LT(most_twist, c.twist_reach + k_tolerance_degrees);
        EXPECT_GT(most_twist, c.twist_reach - k_tolerance_degrees);
        EXPECT_LT(readout_gap, 1.0f);
        EXPECT_LT(drift, 0.08f);  // a blow this hard stretches the socket by a few cm for a step or two
    }
}

// A ragdoll's bones are kinematic while it lives and go dynamic when it dies,
// in whatever pose it died in. Three bones in a row, the last bent past its
// cone while kinematic: made dynamic together, they fall as one, each foot
// on the next one's top, and the bent one comes back within its cone.
TEST_F(PhysicsTest, KinematicConeTwistChainMadeDynamicFallsTogether) {
    GameObject& a = bone(scene, "Thigh", {0, 5, 0});
    GameObject& b = bone(scene, "Shin", {0, 4, 0});
    GameObject& c = bone(scene, "Foot", {0, 3, 0});
    GameObject* chain[] = {&a, &b, &c};
    for (GameObject* o : chain) o->get_component<RigidBody>()->set_kinematic(true);
    ConeTwistJoint& knee = hang(b, a.get_component<RigidBody>(), 30, 30, 20);
    ConeTwistJoint& ankle = hang(c, b.get_component<RigidBody>(), 30, 30, 20);
    step(5);
    ASSERT_TRUE(knee.in_world());
    ASSERT_TRUE(ankle.in_world());
    // Carried 3 m sideways as it walks, the foot bent 50° about its top.
    for (GameObject* o : chain) o->transform().set_position(o->transform().position() + Vector3(3, 0, 0));
    const Quaternion bend = Quaternion::euler(50, 0, 0);
    c.transform().set_rotation(bend);
    c.transform().set_position(Vector3(3, 3.5f, 0) + bend * Vector3(0, -0.5f, 0));
    step(5);
    EXPECT_NEAR(ankle.swing_angle(), 50.0f, 1.0f);  // kinematic: the joint does not move it

    for (GameObject* o : chain) o->get_component<RigidBody>()->set_kinematic(false);
    step();
    EXPECT_TRUE(knee.in_world());
    EXPECT_TRUE(ankle.in_world());
    float gap = 0;
    for (int i = 0; i < 60; ++i) {
        step();
        gap = std::fmax(gap, Vector3::distance(bottom(a), top(b)));
        gap = std::fmax(gap, Vector3::distance(bottom(b), top(c)));
    }
    EXPECT_LT(gap, 0.03f);
    EXPECT_LT(a.transform().position().y, 1.0f);  // 1.2 s of falling: over 7 m if nothing held it up
    EXPECT_NEAR(a.transform().position().x, 3.0f, 0.5f);
    EXPECT_LT(ankle.swing_angle(), 30.0f + k_tolerance_degrees);
    EXPECT_LT(Vector3::angle(down_the_bone(c), down_the_bone(b)), 30.0f + k_tolerance_degrees);
}

// The rest pose outlives the rebuild of a kinematic switch for every kind of
// joint: turned past its limit while kinematic (with no gravity to help), a
// body made dynamic is brought back within the limit of its first pose.
TEST(JointRebuild, JointsMadeDynamicKeepTheLimitsOfTheirRestPose) {
    struct Case {
        const char* label;
        bool hinge;
    } cases[] = {{"hinge", true}, {"cone twist", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& o = bone(s, "Arm", {0, 2, 0});
        RigidBody& rb = *o.get_component<RigidBody>();
        rb.set_use_gravity(false);
        rb.set_kinematic(true);
        Joint* joint;
        if (k.hinge) {
            auto& h = o.add_component<HingeJoint>();
            h.set_axis({1, 0, 0});
            h.set_limits(true, -30, 30);
            joint = &h;
        } else {
            auto& c = o.add_component<ConeTwistJoint>();
            c.set_axis({0, -1, 0});
            c.set_swing_limits(30, 30);
            joint = &c;
        }
        joint->set_anchor({0, 0.5f, 0});
        s.frame(k_step);
        ASSERT_TRUE(joint->in_world());
        const Quaternion turn = Quaternion::euler(60, 0, 0);  // about x, through the anchor
        o.transform().set_rotation(turn);
        o.transform().set_position(Vector3(0, 2.5f, 0) + turn * Vector3(0, -0.5f, 0));
        s.frame(k_step);
        rb.set_kinematic(false);
        for (int i = 0; i < 100; ++i) s.frame(k_step);
        EXPECT_TRUE(joint->in_world());
        EXPECT_LT(Quaternion::angle(o.transform().rotation(), Quaternion::identity()), 30.0f + k_tolerance_degrees);
        EXPECT_LT(Vector3::distance(top(o), {0, 2.5f, 0}), 0.02f);
        if (k.hinge) {
            EXPECT_LT(std::fabs(static_cast<HingeJoint*>(joint)->angle()), 30.0f + k_tolerance_degrees);
        }
    }
}

// A bone held from a kinematic anchor falls once its joint or the anchor is gone.
TEST(ConeTwistJoint, ABoneFallsWhenItsJointOrItsAnchorIsDestroyed) {
    for (const bool destroy_anchor : {false, true}) {
        SCOPED_TRACE(destroy_anchor ? "anchor destroyed" : "joint destroyed");
        Scene s;
        PhysicsWorld::of(s);
        GameObject& anchor = s.create_object("Hook");
        anchor.transform().set_position({0, 3, 0});
        anchor.add_component<RigidBody>().set_kinematic(true);
        GameObject& o = bone(s, "Bone", {0, 2.5f, 0});
        ConeTwistJoint& j = hang(o, anchor.get_component<RigidBody>(), 45, 45, 45);
        for (int i = 0; i < 30; ++i) s.frame(k_step);
        ASSERT_TRUE(j.in_world());
        EXPECT_NEAR(o.transform().position().y, 2.5f, 0.02f);
        if (destroy_anchor) s.destroy(anchor);
        else s.destroy(j);
        for (int i = 0; i < 30; ++i) s.frame(k_step);
        EXPECT_LT(o.transform().position().y, 1.0f);  // 0.6 s: 1.8 m down
    }
}

// Limits out of 0..180 and a zero axis in a level: each is said once where it
// is and the joint holds with what it can use. NaN and out-of-range values from
// code are refused and the joint keeps what it had.
TEST(ConeTwistJoint, ValuesItCannotUseAreSaidWhereTheyAre) {
    register_physics_components(ComponentRegistry::instance());
    Scene s;
    LogCapture log;
    const LoadResult r = load_level_text(s, R"({"objects": [
      {"name": "Bone", "position": [0, 2, 0], "components": [
        {"type": "BoxCollider", "size": [0.2, 1, 0.2]},
        {"type": "RigidBody"},
        {"type": "ConeTwistJoint", "anchor": [0, 0.5, 0], "axis": [0, 0, 0],
         "swing_limit_1": -10, "swing_limit_2": 200, "twist_limit": -0.5}]}
    ]})", "bones.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "bones.json:6: /Bone: ConeTwistJoint.swing_limit_1: is -10 degrees; it takes 0 to 180 degrees, so it "
                              "is clamped to 0 degrees",
                              "bones.json:6: /Bone: ConeTwistJoint.swing_limit_2: is 200 degrees; it takes 0 to 180 degrees, so it "
                              "is clamped to 180 degrees",
                              "bones.json:6: /Bone: ConeTwistJoint.twist_limit: is -0.5 degrees; it takes 0 to 180 degrees, so it "
                              "is clamped to 0 degrees",
                              "bones.json:5: /Bone: ConeTwistJoint: ConeTwistJoint.axis is (0, 0, 0); it must be finite and not "
                              "zero (it turns about (1, 0, 0))",
                          }));
    for (int i = 0; i < 50; ++i) s.frame(0.02f);
    GameObject* bone = s.find("Bone");
    ASSERT_NE(bone, nullptr);
    auto* j = bone->get_component<ConeTwistJoint>();
    EXPECT_TRUE(j->in_world());
    EXPECT_LT(Vector3::distance(bone->transform().transform_point({0, 0.5f, 0}), {0, 2.5f, 0}), 0.02f);
    EXPECT_TRUE(bone->transform().position().is_finite());

    struct Refusal {
        const char* label;
        std::function<void()> call;
        const char* message;
    } refusals[] = {
        {"NaN swing", [&] { j->set_swing_limits(std::nanf(""), 10); }, "/Bone: ConeTwistJoint refused swing limits nan, 10"},
        {"negative swing", [&] { j->set_swing_limits(10, -1); }, "/Bone: ConeTwistJoint refused swing limits 10, -1"},
        {"NaN twist", [&] { j->set_twist_limit(std::nanf("")); }, "/Bone: ConeTwistJoint refused twist limit nan"},
        {"twist past 180", [&] { j->set_twist_limit(181); }, "/Bone: ConeTwistJoint refused twist limit 181"},
        {"zero axis", [&] { j->set_axis({0, 0, 0}); }, "/Bone: ConeTwistJoint refused axis (0, 0, 0)"},
        {"infinite anchor", [&] { j->set_anchor({0, k_infinity, 0}); }, "/Bone: ConeTwistJoint refused anchor"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.label);
        LogCapture refused;
        c.call();
        EXPECT_EQ(refused.lines.size(), 1u) << refused.text();
        EXPECT_TRUE(refused.contains(c.message)) << refused.text();
    }
    EXPECT_EQ(j->swing_limit_1(), 0.0f) << "the level's -10, clamped";
    EXPECT_EQ(j->swing_limit_2(), 180.0f);
    EXPECT_EQ(j->twist_limit(), 0.0f);
    EXPECT_EQ(j->axis(), Vector3(0, 0, 0));
    EXPECT_EQ(j->anchor(), Vector3(0, 0.5f, 0));
}

// A body coming into the world (a shell, a spawned crate) leaves joints
// between other bodies alone: a door asleep on its hinge stays asleep and
// keeps its hinge, while a joint waiting for the new body takes it up.
TEST_F(PhysicsTest, ABodyJoiningLeavesOtherJointsAsleep) {
    floor();
    GameObject& door = object("Door", {0.5f, 1, 0});
    box(door, {1, 2, 0.1f});
    RigidBody& rb = body(door, 10.0f);
    auto& hinge = door.add_component<HingeJoint>();
    hinge.set_anchor({-0.5f, 0, 0});
    hinge.set_axis({0, 1, 0});
    step(200);
    ASSERT_TRUE(hinge.in_world());
    ASSERT_TRUE(rb.is_sleeping()) << "a door at rest on its hinge sleeps";

    GameObject& shell = object("Shell", {5, 3, 0});
    box(shell, {0.1f, 0.1f, 0.1f});
    body(shell, 0.01f);
    GameObject& lid = object("Lid", {-5, 1, 0});
    box(lid, {1, 0.1f, 1});
    body(lid, 1.0f);
    auto& waiting = lid.add_component<HingeJoint>();
    waiting.set_axis({1, 0, 0});
    step();
    EXPECT_TRUE(rb.is_sleeping()) << "the shell woke the door";
    EXPECT_TRUE(hinge.in_world());
    EXPECT_TRUE(waiting.in_world()) << "the lid's hinge takes up its new body";
}

}  // namespace
}  // namespace warren::test
