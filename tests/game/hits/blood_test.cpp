// Blood: drops of a real particle system falling on tagged boxes place
// pooled decals (or not, by the tag), and the spray throws its boxes through
// the real physics world with its seven draws per box in order.

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/level/level_loader.h"
#include "game/hits/blood_floor_particle.h"
#include "game/hits/spawn_blood.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using Blood = HitsFixture;

// A blood system at `at`: `drops` still drops born across a 1 m line (x),
// falling under gravity and dying where they land.
ParticleSystem& drops(EffectScene& w, const Vector3& at, int drops) {
    GameObject& o = w.scene.create_object("Drops");
    o.transform().set_position(at);
    auto& ps = o.add_component<ParticleSystem>();
    // Nothing plays by itself: a test fills the pools and starts capturing the log first, then
    // calls play().
    ps.play_on_awake = false;
    ps.looping = false;
    ps.duration = 1;
    // With no steady rate the burst at time 0 is the only source, so exactly `drops` particles are
    // born.
    ps.rate_over_time = 0;
    ps.bursts = {{0, drops}};
    ps.shape = ParticleShape::box;
    // Only x has an extent, so the drops start at one height and, having no start speed, land
    // together.
    ps.box_size = {1, 0, 0};
    ps.start_speed = 0;
    // Longer than the fall (about 0.55 s from 1.5 m), so a drop ends by landing and not by age.
    ps.start_lifetime = 5;
    ps.gravity_modifier = 1;
    ps.collision = true;
    // A contact costs the whole lifetime, so a landed drop is gone and cannot bounce into a second
    // report.
    ps.lifetime_loss = 1;
    o.add_component<blood_floor_particle>();
    return ps;
}

TEST_F(Blood, DropsLeaveADecalWhereTheyLandUnlessTheSurfaceIsUntaggedOrLiving) {
    struct Case {
        const char* tag;
        bool decal;
    };
    const Case cases[] = {{"stone", true},  {"dirt", true},    {"wood", true},   {"metall", true},
                          {"Untagged", false}, {"body", false}, {"Player", false}, {"blood", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // A new scene for each tag, so the pool and its counter start afresh.
        EffectScene w;
        // The counter runs one ahead of the index: at 1 the next request takes blood_decals[0] and
        // leaves 2. Three decals keep this single request clear of the cycle's end, where the
        // counter would go back to 1.
        w.pools().blood_decals = w.decals(3);
        w.pools().blood_decals_count = 1;
        // One metre thick and centred at y = -0.5, so its top is at y = 0, where the decal is
        // expected.
        w.static_box("Floor", {0, -0.5f, 0}, {4, 1, 4}, c.tag);
        ParticleSystem& ps = drops(w, {0.4f, 1.5f, -0.3f}, 1);
        // Shrinks the line of birth to a point: the drop falls exactly below x 0.4, z -0.3.
        ps.box_size = {0, 0, 0};
        LogCapture log;
        ps.play();
        w.frames(40);
        EXPECT_EQ(ps.particle_count(), 0) << "the drop landed";
        const Transform& first = w.pools().blood_decals[0]->transform();
        if (c.decal) {
            expect_near(first.position(), {0.4f, 0, -0.3f}, 2e-3f, "on the floor under the drop");
            expect_near(first.forward(), {0, 1, 0}, 1e-4f, "facing out of the floor");
            EXPECT_EQ(w.pools().blood_decals_count, 2);
        } else {
            // Tolerance 0: the decal must not have moved at all from where it is parked.
            expect_near(first.position(), {0, -50, 0}, 0, "no decal");
            EXPECT_EQ(w.pools().blood_decals_count, 1);
        }
        EXPECT_TRUE(log.lines.empty()) << log.text();
    }
}

// Three drops that land in the same frame come in one report: three
// requests in event order, the third of which ends the pool's cycle and
// takes the fourth decal to the same point.
TEST_F(Blood, ThreeEventsInOneReportPlaceDecalsInEventOrder) {
    EffectScene w;
    // With four decals and the counter at 1, the requests take decals 0, 1 and 2. The third brings
    // the counter to the last decal, so that one is moved to the third point as well and the
    // counter returns to 1.
    w.pools().blood_decals = w.decals(4);
    w.pools().blood_decals_count = 1;
    w.static_box("Floor", {0, -0.5f, 0}, {4, 1, 4}, "stone");
    ParticleSystem& ps = drops(w, {0, 1, 0}, 3);
    auto& blood = *ps.game_object().get_component<blood_floor_particle>();
    ps.play();
    int reports = 0;
    // Stops at the first frame that reports a landing, so the event list and the decals compared
    // below come from the same report.
    for (int i = 0; i < 40 && reports == 0; ++i) {
        w.frames(1);
        reports = static_cast<int>(ps.collision_events().size());
    }
    ASSERT_EQ(reports, 3) << "the three landed in one frame";
    ASSERT_EQ(blood.collisionEvents.size(), 3u) << "the list the component filled";
    const auto& d = w.pools().blood_decals;
    for (int i = 0; i < 3; ++i) expect_near(d[i]->transform().position(), blood.collisionEvents[i].intersection, 1e-6f, "decal " + std::to_string(i));
    expect_near(d[3]->transform().position(), blood.collisionEvents[2].intersection, 1e-6f, "the end of the cycle");
    EXPECT_EQ(w.pools().blood_decals_count, 1);
    // If the drops shared one point, the order checks above would pass in whatever order the
    // decals were placed.
    EXPECT_GT((d[0]->transform().position() - d[1]->transform().position()).magnitude(), 1e-3f) << "three different points";
}

TEST_F(Blood, WithoutEffectPoolsTheDropsSayItOnceAtLoad) {
    struct Case {
        const char* what;
        const char* pools;
        const char* warning;
    };
    const Case cases[] = {
        {"no object tagged rycle", R"({"name": "Elsewhere"})", "no active object is tagged \"rycle\": its effects show nothing"},
        {"no pools on it", R"({"name": "Effects", "tag": "rycle"})",
         "the object tagged \"rycle\" (/Effects) has no recyle_inst: its effects show nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectScene w;
        const std::string text = std::string(R"({"objects": [)") + c.pools + R"(,
          {"name": "Floor", "tag": "stone", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
          {"name": "Drops", "position": [0, 1, 0], "components": [
            {"type": "ParticleSystem", "looping": false, "duration": 1, "rate_over_time": 0, "bursts": [{"time": 0, "count": 4}],
             "shape": "point", "start_speed": {"min": 0.5, "max": 1}, "gravity_modifier": 1, "collision": true, "lifetime_loss": 1},
            {"type": "blood_floor_particle"}]}]})";
        // Capturing starts before the load, so the check at the end also shows that the warning
        // comes back in the load result and not through the log.
        LogCapture log;
        const LoadResult r = load_level_text(w.scene, text, "drops.json");
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0], std::string("drops.json:6: /Drops: blood_floor_particle: ") + c.warning);
        w.frames(60);
        EXPECT_TRUE(log.lines.empty()) << "said at load only: " << log.text();
    }
}

// ---- the spray -------------------------------------------------------------------------------

struct Spray {
    // bodies[i] is the body of blood_boxes[i]. The scene owns them, so these pointers are good
    // only while the scene lives and the body has not been destroyed.
    spawn_blood* spray = nullptr;
    std::vector<RigidBody*> bodies;
};

// An impulse f changes a box's speed by f / 0.5, so a power of 2 gives at most 4 m/s. A mass other
// than 1 lets the tests notice a missing division.
constexpr float k_box_mass = 0.5f;

// A spray at `at` turned by `euler`, with `n` inactive boxes below it.
Spray spray(EffectScene& w, const Vector3& at, const Vector3& euler, int n, float angle, float power) {
    Spray s;
    GameObject& o = w.scene.create_object("Spray");
    o.transform().set_position(at);
    o.transform().set_euler_angles(euler);
    s.spray = &o.add_component<spawn_blood>();
    s.spray->angle = angle;
    s.spray->power = power;
    for (int i = 0; i < n; ++i) {
        GameObject& box = w.scene.create_object("Box " + std::to_string(i), &o);
        box.transform().set_local_position({0.3f * i, -2, 0.5f});  // wherever the last spray left it
        box.add_component<BoxCollider>().set_size({0.05f, 0.05f, 0.05f});
        auto& body = box.add_component<RigidBody>();
        body.set_mass(k_box_mass);
        // Switched off only once its components are in place; the spray itself has to activate it.
        box.set_active(false);
        // List order is draw order: the tests that replay or compare the random draws count on box
        // i being entry i.
        s.spray->blood_boxes.emplace_back(&box);
        s.bodies.push_back(&body);
    }
    return s;
}

TEST_F(Blood, WithAngle0TheBoxesFlyAlongTheSprayForwardAxis) {
    EffectScene w;
    const float power = 2;
    // At the origin the start velocity, which is the spray's position, is zero, so what is
    // measured is the impulse alone.
    Spray s = spray(w, {0, 0, 0}, {-30, 40, 0}, 6, 0, power);
    const Vector3 forward = s.spray->transform().forward();
    s.spray->blood_spawining();
    float smallest = 1e9f, largest = 0;
    for (RigidBody* b : s.bodies) {
        EXPECT_TRUE(b->game_object().active_self()) << "activated";
        // The farthest offset is a corner, 5 cm on all three axes: 0.05 * sqrt(3), about 0.087 m.
        expect_near(b->game_object().transform().local_position(), {0, 0, 0}, 0.05f * std::sqrt(3.0f) + 1e-6f,
                    "on the spray's origin, give or take 5 cm a side");
        const Vector3 v = b->velocity();
        const float speed = v.magnitude();
        // A magnitude drawn close to 0 leaves no direction to compare, and dividing by it would
        // only enlarge rounding errors.
        if (speed > 1e-4f) expect_near(v / speed, forward, 1e-4f, "along the forward axis");
        EXPECT_LE(speed, power / k_box_mass + 1e-4f) << "an impulse of at most power";
        smallest = std::min(smallest, speed);
        largest = std::max(largest, speed);
    }
    EXPECT_GT(largest - smallest, 0.1f) << "each box draws its own magnitude";
}

// Real physics: a thrown box flies off along its throw and falls.
TEST_F(Blood, AThrownBoxFliesThroughTheWorld) {
    EffectScene w;
    Spray s = spray(w, {0, 0, 0}, {-30, 40, 0}, 1, 0.2f, 2);
    s.spray->blood_spawining();
    RigidBody& b = *s.bodies[0];
    // Both are read before the world steps, since the frames change them, and after the spray,
    // which moves the box to its start.
    const Vector3 thrown = b.velocity(), start = b.game_object().transform().position();
    ASSERT_GT(thrown.magnitude(), 0.5f);
    w.frames(5);
    const Vector3 moved = b.game_object().transform().position() - start;
    const Vector3 expected = thrown * (5 * k_dt);
    EXPECT_NEAR(moved.x, expected.x, 1e-3f);
    EXPECT_NEAR(moved.z, expected.z, 1e-3f);
    // Gravity added step by step does not land exactly on the half g t squared curve, so the
    // height gets a wider tolerance than x and z.
    EXPECT_NEAR(moved.y, expected.y - 0.5f * 9.81f * (5 * k_dt) * (5 * k_dt), 0.02f) << "and gravity pulls it down";
}

TEST_F(Blood, TheStartVelocityIsTheSprayPositionItself) {
    struct Case {
        Vector3 at;
    };
    for (const Case c : {Case{{0, 0, 0}}, Case{{2, 3, -1}}}) {
        SCOPED_TRACE(str("spray at ", c.at));
        EffectScene w;
        // With power 0 the drawn magnitude is 0, so the angle of 0.5 has no effect. A spray at (2,
        // 3, -1) must give the velocity (2, 3, -1), without the box's own random offset.
        Spray s = spray(w, c.at, {0, 0, 0}, 3, 0.5f, 0);  // no impulse
        s.spray->blood_spawining();
        for (RigidBody* b : s.bodies) expect_near(b->velocity(), c.at, 1e-6f, b->game_object().name());
    }
}

TEST_F(Blood, EachBoxDrawsItsPlaceThenItsMagnitudeThenItsDirection) {
    EffectScene w;
    const float angle = 0.4f, power = 3;
    const Vector3 at{1, 2, -3};
    Spray s = spray(w, at, {10, -70, 5}, 4, angle, power);
    // Seeded after the spray is built, so nothing drawn during setup can shift the sequence.
    // `same` then repeats the draws next to the scene's generator.
    w.scene.random().set_seed(1234);
    Random same(1234);
    s.spray->blood_spawining();
    const Quaternion turn = s.spray->transform().rotation();
    for (RigidBody* b : s.bodies) {
        SCOPED_TRACE(b->game_object().name());
        Vector3 offset;
        offset.x = same.range(-0.05f, 0.05f);
        offset.y = same.range(-0.05f, 0.05f);
        offset.z = same.range(-0.05f, 0.05f);
        const float f = same.range(0.0f, power);
        Vector3 d = Vector3::forward();
        d.x += same.range(-angle, angle);
        d.y += same.range(-angle, angle);
        d.z += same.range(-angle, angle);
        // The spread is added in the spray's own axes and only then turned. The result is not
        // normalised: with an angle of 0.4 it can be up to about 1.51 long, so the impulse can
        // exceed f.
        d = turn * d;
        expect_near(b->game_object().transform().position(), at + offset, 1e-5f, "the spray's origin and three offsets");
        expect_near(b->velocity(), at + d * (f / k_box_mass), 1e-4f, "the position as velocity, then the impulse f d");
    }
    // Four boxes make 28 draws. One more or one fewer would leave the two generators out of step
    // here.
    EXPECT_EQ(w.scene.random().next_u32(), same.next_u32()) << "seven draws per box, no more";
}

TEST_F(Blood, ABoxWithoutABodyIsPlacedAndTheRestOfTheSprayIsUnchanged) {
    auto velocities = [](bool break_one) {
        EffectScene w;
        Spray s = spray(w, {0, 0, 0}, {-20, 0, 0}, 3, 0.3f, 1);
        if (break_one) {
            // Removes only the body, the box object stays. The flush completes the destruction
            // before the spray runs, and bodies[1] must not be used after it.
            w.scene.destroy(*s.bodies[1]);
            w.scene.flush_destroyed();
        }
        // The same seed in both runs: if the box without a body skipped its draws, the last box
        // would get other numbers and another velocity.
        w.scene.random().set_seed(9);
        LogCapture log;
        s.spray->blood_spawining();
        // A second spray, because the missing body is to be logged once and not at each throw.
        s.spray->blood_spawining();
        EXPECT_EQ(log.lines.size(), break_one ? 1u : 0u) << log.text();
        if (break_one) {
            EXPECT_TRUE(log.contains("/Spray: spawn_blood: blood_boxes[1] (/Spray/Box 1) has no RigidBody")) << log.text();
        }
        EXPECT_TRUE(s.spray->blood_boxes[1]->active_self());
        // Copies of the velocities, since the scene and its bodies end with this call.
        return std::vector<Vector3>{s.bodies[0]->velocity(), s.bodies[2]->velocity()};
    };
    const auto whole = velocities(false), broken = velocities(true);
    expect_near(broken[0], whole[0], 0, "the first box");
    expect_near(broken[1], whole[1], 0, "the last box");
}

TEST_F(Blood, ALevelsFaultySprayIsWarnedAtItsLine) {
    EffectScene w;
    const LoadResult r = load_level_text(w.scene, R"({"objects": [
      {"name": "Spray", "components": [
        {"type": "spawn_blood", "blood_boxes": ["@/Spray/Bare", null, "@/Spray/Pinned"], "angle": 0.2, "power": -1}],
       "children": [{"name": "Bare"},
                    {"name": "Pinned", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "is_kinematic": true}]}]}]})",
                                         "spray.json");
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<std::string> expected = {
        "spray.json:3: /Spray: spawn_blood: blood_boxes[0] (/Spray/Bare) has no RigidBody: it is placed but not thrown",
        "spray.json:3: /Spray: spawn_blood: blood_boxes[1] is none: that box is left out of the spray",
        "spray.json:3: /Spray: spawn_blood: blood_boxes[2] (/Spray/Pinned) has a kinematic RigidBody: the throw does not move it",
        "spray.json:3: /Spray: spawn_blood: power is -1: the boxes are thrown backwards",
    };
    EXPECT_EQ(r.warnings, expected);
    LogCapture log;
    // Throws with the empty entry, the missing body and the negative power in place: the spray has
    // to get through them without repeating the load warnings.
    w.scene.find_by_path("/Spray")->get_component<spawn_blood>()->blood_spawining();
    w.frames(3);
    EXPECT_TRUE(log.lines.empty()) << "said at load: " << log.text();
}

}  // namespace
