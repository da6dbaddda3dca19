// Animator parameters (set, read back, dumped) and the pose drivers that
// turn them into bone offsets over time.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/anim/pose_driver.h"
#include "engine/core/log.h"
#include "engine/level/scene_dump.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Every frame here lasts this long, and the frame counts are chosen to fit: 5 frames fill the
// default 0.1 s blend of add(), and 13 frames make 0.26 s.
constexpr float k_dt = 0.02f;

TEST(Animator, ParametersAreNamedPerKindAndReadBack) {
    Scene scene;
    auto& a = scene.create_object("Arms").add_component<Animator>();
    EXPECT_EQ(a.get_integer("legs"), 0) << "never set reads 0";
    EXPECT_FALSE(a.has_integer("legs"));

    a.set_integer("legs", 3);
    a.set_float("legs", -1.5f);  // its own name space
    a.set_bool("legs", true);
    a.set_integer("legs", 5);    // overwrites, adds nothing
    EXPECT_EQ(a.get_integer("legs"), 5);
    EXPECT_EQ(a.get_float("legs"), -1.5f);
    EXPECT_TRUE(a.get_bool("legs"));
    EXPECT_EQ(a.integers().size(), 1u);

    // Capture starts here so that only messages from the two refused writes are counted. NaN and
    // infinity are both turned down and leave the stored -1.5 in place, and the second refusal for
    // the same parameter stays silent.
    LogCapture log;
    a.set_float("legs", std::nanf(""));
    a.set_float("legs", INFINITY);
    EXPECT_EQ(a.get_float("legs"), -1.5f) << "a value that is not a number is refused";
    ASSERT_EQ(log.lines.size(), 1u) << "one message, not one per call";
    EXPECT_TRUE(log.contains("/Arms")) << log.text();
    EXPECT_TRUE(log.contains("\"legs\"")) << log.text();

    const auto dump = dump_component(a);
    EXPECT_EQ(dump["fields"]["integers"][0]["name"], "legs");
    EXPECT_EQ(dump["fields"]["integers"][0]["value"], 5);
    EXPECT_EQ(dump["fields"]["floats"][0]["value"], -1.5);
    EXPECT_EQ(dump["fields"]["bools"][0]["value"], true);
}

struct PoseFixture : ::testing::Test {
    Scene scene;
    GameObject& rig = scene.create_object("Rig");
    Animator& ani = rig.add_component<Animator>();
    GameObject& bone = scene.create_object("Bone", &rig);
    PoseDriver* driver = nullptr;

    // A rest position away from zero shows whether the driver adds its offset to the rest pose:
    // writing the bare offset would read as -1 on y in offset().
    PoseFixture() { bone.transform().set_local_position({0, 1, 0}); }
    // Takes the rules by value because it fills in the bone of each one before moving the list
    // into the driver. Each call adds another driver, and the pointer stays on the newest.
    void add(std::vector<PoseRule> rules, float blend = 0.1f) {
        driver = &rig.add_component<PoseDriver>();
        driver->blend_time = blend;
        for (auto& r : rules) r.bone = Ref<GameObject>(&bone);
        driver->rules = std::move(rules);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }
    Vector3 offset() const { return bone.transform().local_position() - Vector3(0, 1, 0); }
};

// Swing tests change the mode afterwards and keep the rest. An empty value list sets no condition:
// the restart test passes one for a parameter that was never set, and its cycle still runs.
PoseRule match(std::string parameter, std::vector<int32_t> values, Vector3 position, Vector3 rotation = {}) {
    PoseRule r;
    r.mode = PoseMode::match;
    r.parameter = std::move(parameter);
    r.values = std::move(values);
    r.position = position;
    r.rotation = rotation;
    return r;
}

TEST_F(PoseFixture, MatchRulesEaseInAndOutAndAddUp) {
    add({match("assault57", {4, 6, 7}, {0, 0, 0.2f}), match("assault57", {7}, {0, -0.1f, 0}, {10, 0, 0})});
    ani.set_integer("assault57", 0);
    frames(2);  // the first frame snaps to the current code
    EXPECT_NEAR(offset().magnitude(), 0, 1e-6f);

    ani.set_integer("assault57", 4);
    frames(1);
    EXPECT_NEAR(offset().z, 0.2f * 0.2f, 1e-5f) << "one frame of 0.02 s is a fifth of a 0.1 s blend";
    // Ten more frames are 0.2 s, twice the blend, so the weight has to stop at 1: left to grow, it
    // would reach 2.2 and give 0.44 on z.
    frames(10);
    EXPECT_NEAR(offset().z, 0.2f, 1e-5f);
    EXPECT_NEAR(offset().y, 0, 1e-6f);

    ani.set_integer("assault57", 7);  // both rules hold: offsets add
    frames(10);
    EXPECT_NEAR(offset().z, 0.2f, 1e-5f);
    EXPECT_NEAR(offset().y, -0.1f, 1e-5f);
    EXPECT_NEAR(bone.transform().local_euler_angles().x, 10, 1e-3f);

    ani.set_integer("assault57", 8);
    frames(10);
    EXPECT_NEAR(offset().magnitude(), 0, 1e-5f);
    EXPECT_NEAR(Quaternion::angle(bone.transform().local_rotation(), Quaternion::identity()), 0, 1e-3f);
}

TEST_F(PoseFixture, SwingFollowsItsSpeedParameterBackwardsToo) {
    PoseRule r = match("legs", {1}, {0, 0, 0}, {30, 0, 0});
    r.mode = PoseMode::swing;
    r.frequency = 1.0f;  // one cycle a second
    r.speed_parameter = "legs_speed";
    add({r}, 0.0f);  // no blend: the swing alone
    ani.set_integer("legs", 1);
    ani.set_float("legs_speed", 1.0f);
    // The phase counts cycles: 13 frames of 0.02 s at 1 Hz and speed 1 give 0.26. The angle is the
    // rule's 30 degrees times the sine of that phase, about 29.9.
    frames(13);  // 0.26 s: just past a quarter cycle
    const float forward_x = driver->rules[0].phase;
    EXPECT_NEAR(forward_x, 0.26f, 1e-4f);
    EXPECT_NEAR(bone.transform().local_euler_angles().x, 30 * std::sin(2 * k_pi * 0.26f), 0.05f);

    ani.set_float("legs_speed", -1.0f);  // walking back plays the cycle backwards
    frames(13);
    EXPECT_NEAR(driver->rules[0].phase, 0.0f, 1e-4f);

    ani.set_integer("legs", 0);  // off: the bone goes back to rest
    frames(1);
    EXPECT_NEAR(Quaternion::angle(bone.transform().local_rotation(), Quaternion::identity()), 0, 1e-3f);
}

TEST_F(PoseFixture, RangeFollowsAFloatAtOnce) {
    PoseRule r;
    r.mode = PoseMode::range;
    r.parameter = "Power_bolt";
    r.low = -1;
    r.high = 1;
    r.position = {0, 0, -0.1f};
    // The driver has the default 0.1 s blend, yet each value must show in full after one frame, so
    // range rules bypass the blend. The share is (value - low) / (high - low), held to 0..1: a
    // value of 0 gives 0.5 and -0.05 on z, while -3 and 2 stop at the ends.
    add({r});
    struct Case { float bolt, z; };
    for (const Case c : {Case{1, -0.1f}, Case{0, -0.05f}, Case{-1, 0}, Case{-3, 0}, Case{2, -0.1f}}) {
        ani.set_float("Power_bolt", c.bolt);
        frames(1);
        EXPECT_NEAR(offset().z, c.z, 1e-6f) << "Power_bolt " << c.bolt;
    }
}

TEST_F(PoseFixture, SwitchingTheObjectOffAndOnRestartsTheCycles) {
    PoseRule r = match("legs", {}, {0.1f, 0, 0});
    r.mode = PoseMode::swing;
    add({r});
    frames(10);
    EXPECT_GT(driver->rules[0].phase, 0.1f);
    rig.set_active(false);
    EXPECT_EQ(bone.transform().local_position(), Vector3(0, 1, 0)) << "put back at rest while off";
    rig.set_active(true);
    // Had the phase been kept, it would now be 0.22; a fresh cycle has advanced by one frame at
    // one cycle a second.
    frames(1);
    EXPECT_NEAR(driver->rules[0].phase, k_dt, 1e-6f) << "the cycle starts over";
}

TEST_F(PoseFixture, AMissingAnimatorIsReportedOnceAndMovesNothing) {
    GameObject& other = scene.create_object("Lonely");
    auto& d = other.add_component<PoseDriver>();
    // With an empty value list the rule would hold at once, so the bone would move if the driver
    // ran without an Animator.
    d.rules.push_back(match("legs", {}, {1, 0, 0}));
    d.rules.back().bone = Ref<GameObject>(&bone);
    std::vector<std::string> warnings;
    d.configuration_warnings(warnings);
    EXPECT_FALSE(warnings.empty());
    LogCapture log;
    frames(3);
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("/Lonely")) << log.text();
    EXPECT_EQ(bone.transform().local_position(), Vector3(0, 1, 0));
}

TEST_F(PoseFixture, ADestroyedAnimatorLeavesTheBonesWhereTheyAreQuietly) {
    add({match("legs", {1}, {0, 0, 0.3f})}, 0.0f);
    ani.set_integer("legs", 1);
    frames(2);
    ASSERT_NEAR(offset().z, 0.3f, 1e-6f);
    // Only the Animator goes; the driver stays on the rig. The next frame completes the removal,
    // and ani must not be used after it. Unlike a driver that never had an Animator, this one
    // stops without a message.
    scene.destroy(ani);  // a ragdoll's death takes its controller away
    LogCapture log;
    frames(1);
    bone.transform().set_local_position({0, 2, 0});  // physics moves the bone now
    frames(3);
    EXPECT_EQ(bone.transform().local_position(), Vector3(0, 2, 0)) << "the driver no longer poses it";
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

}  // namespace
