// Bodies, colliders, queries and contacts on the real Bullet world.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "tests/engine/physics/physics_fixture.h"

namespace warren::test {
namespace {

// ---- ray queries ------------------------------------------------------------------

// A row of targets along +z at y = 1: a trigger at z 3, a box on the ignored
// layer 2 at z 5, a box on layer 8 at z 7 and a wall on layer 0 at z 10;
// each is 1 m deep, so the near faces are 2.5, 4.5, 6.5 and 9.5 m away.
class RayTest : public PhysicsTest {
protected:
    // A ray along x = 0, y = 1 passes through the middle of all four targets, so only the mask,
    // the trigger setting and the distance decide which of them is reported.
    void SetUp() override {
        static_box("Trigger", {0, 1, 3}, {1, 1, 1}).get_component<BoxCollider>()->set_trigger(true);
        static_box("Ignored", {0, 1, 5}, {1, 1, 1}, k_ignore_raycast_layer);
        static_box("Layer8", {0, 1, 7}, {1, 1, 1}, 8);
        static_box("Wall", {0, 1, 10}, {4, 4, 1});
    }
};

// One query and its answer. global_triggers goes into the world's own setting, while triggers is
// passed with the query and may override it. distance is compared only when expect names an
// object, so the rows that miss leave it at 0.
struct RayCase {
    const char* label;
    Vector3 direction;
    float max_distance;
    uint32_t mask;
    bool global_triggers;
    QueryTriggers triggers;
    const char* expect;  // object hit first, or nullptr for no hit
    float distance;
};

TEST_F(RayTest, NearestHitFollowsMaskTriggersAndDistance) {
    const float nan = std::nanf("");
    // The rows differ from each other in few inputs, so a failure points at one rule. With the
    // default mask and triggers off, the nearest target left is Layer8 at 6.5 m, because layer 2
    // is not in that mask; a limit of 6.0 m therefore finds nothing. Switching to all layers
    // brings Ignored back at 4.5 m. The last rows feed in directions and limits that cannot
    // describe a ray and must miss without any hit.
    const RayCase cases[] = {
        {"default mask counts triggers", {0, 0, 1}, k_infinity, k_default_raycast_layers, true, QueryTriggers::use_global, "Trigger", 2.5f},
        {"triggers off globally", {0, 0, 1}, k_infinity, k_default_raycast_layers, false, QueryTriggers::use_global, "Layer8", 6.5f},
        {"per-query ignore beats global", {0, 0, 1}, k_infinity, k_default_raycast_layers, true, QueryTriggers::ignore, "Layer8", 6.5f},
        {"per-query collide beats global", {0, 0, 1}, k_infinity, k_default_raycast_layers, false, QueryTriggers::collide, "Trigger", 2.5f},
        {"all layers see layer 2", {0, 0, 1}, k_infinity, k_all_layers, false, QueryTriggers::use_global, "Ignored", 4.5f},
        {"layer 0 only", {0, 0, 1}, k_infinity, layer_bit(0), false, QueryTriggers::use_global, "Wall", 9.5f},
        {"long direction vector", {0, 0, 25}, k_infinity, k_default_raycast_layers, true, QueryTriggers::use_global, "Trigger", 2.5f},
        {"short of the first target", {0, 0, 1}, 2.4f, k_default_raycast_layers, true, QueryTriggers::use_global, nullptr, 0},
        {"max distance between targets", {0, 0, 1}, 6.0f, k_default_raycast_layers, false, QueryTriggers::use_global, nullptr, 0},
        {"zero mask", {0, 0, 1}, k_infinity, 0u, true, QueryTriggers::use_global, nullptr, 0},
        {"zero direction", {0, 0, 0}, k_infinity, k_all_layers, true, QueryTriggers::use_global, nullptr, 0},
        {"NaN direction", {0, nan, 1}, k_infinity, k_all_layers, true, QueryTriggers::use_global, nullptr, 0},
        {"infinite direction", {0, 0, k_infinity}, k_infinity, k_all_layers, true, QueryTriggers::use_global, nullptr, 0},
        {"NaN max distance", {0, 0, 1}, nan, k_all_layers, true, QueryTriggers::use_global, nullptr, 0},
        {"pointing away", {0, 0, -1}, k_infinity, k_all_layers, true, QueryTriggers::use_global, nullptr, 0},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The setting lives in the world, which all rows share, so it is set again in each round;
        // otherwise a row would run with the value of the row before.
        world.set_queries_hit_triggers(c.global_triggers);
        RaycastHit hit;
        const bool got = world.raycast({0, 1, 0}, c.direction, hit, c.max_distance, c.mask, c.triggers);
        // A wrong answer ends the test here, and an expected miss skips to the next row, so the
        // pointers in hit are followed only after a real hit.
        ASSERT_EQ(got, c.expect != nullptr);
        if (!got) continue;
        EXPECT_EQ(hit.game_object->name(), c.expect);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // The ray starts at z = 0 and runs along +z, so the z of the hit point equals the
        // distance. The row with direction (0, 0, 25) still expects 2.5 and not 0.1: distances are
        // in metres, not in multiples of the direction's length.
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
        EXPECT_EQ(hit.collider, hit.game_object->get_component<BoxCollider>());
        // The targets have colliders but no body, so there is nothing to report here.
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
    RaycastHit none;
    // An origin at infinity is turned down in the same way as a bad direction: no hit.
    EXPECT_FALSE(world.raycast({0, k_infinity, 0}, {0, 0, 1}, none));
}

TEST_F(RayTest, AllHitsComeNearestFirstOncePerCollider) {
    std::vector<RaycastHit> hits;
    // The default mask leaves out layer 2, so the hits are at 2.5, 6.5 and 9.5 m. This form fills
    // the caller's vector and returns the count; the form used further down returns the vector
    // itself.
    ASSERT_EQ(world.raycast_all({0, 1, 0}, {0, 0, 1}, hits), 3);
    EXPECT_EQ(hits[0].game_object->name(), "Trigger");
    EXPECT_EQ(hits[1].game_object->name(), "Layer8");
    EXPECT_EQ(hits[2].game_object->name(), "Wall");
    EXPECT_NEAR(hits[1].distance, 6.5f, 1e-3f);
    // Within 7 m and on all layers the near faces at 2.5, 4.5 and 6.5 m count, and the wall at 9.5
    // m is out of reach.
    EXPECT_EQ(world.raycast_all({0, 1, 0}, {0, 0, 1}, 7.0f, k_all_layers).size(), 3u);  // trigger, ignored, layer 8
    EXPECT_EQ(world.raycast_all({0, 1, 0}, {0, 0, 1}, hits, k_infinity, k_all_layers, QueryTriggers::ignore), 3);
    EXPECT_EQ(hits[0].game_object->name(), "Ignored");
    // hits still holds three entries from the query before. A query with no direction must clear
    // them as well as return 0, or a caller that loops over the vector would act on old hits.
    EXPECT_EQ(world.raycast_all({0, 1, 0}, {0, 0, 0}, hits), 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(RayTest, RayStartingInsideAColliderPassesOverIt) {
    RaycastHit hit;
    // The origin is the centre of Layer8, so that box is passed over in both directions. Looking
    // back along -z, the first surface is the far face of Ignored at z = 5.5, which is 7 - 5.5 =
    // 1.5 m away.
    ASSERT_TRUE(world.raycast({0, 1, 7}, {0, 0, 1}, hit, k_infinity, k_all_layers));
    EXPECT_EQ(hit.game_object->name(), "Wall");
    ASSERT_TRUE(world.raycast({0, 1, 7}, {0, 0, -1}, hit, k_infinity, k_all_layers));
    EXPECT_EQ(hit.game_object->name(), "Ignored");
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

// Near and Hidden have faces 0.5 m from the origin, and the underside of Zone is at 1.2 - 0.5 =
// 0.7 m, so a 1 m sphere touches all three while Far, starting at 4.5 m, stays out. A 0.4 m sphere
// reaches none of them.
TEST_F(PhysicsTest, OverlapSphereFindsTouchingCollidersOnTheMask) {
    static_box("Near", {1, 0, 0}, {1, 1, 1});
    static_box("Far", {5, 0, 0}, {1, 1, 1});
    static_box("Hidden", {-1, 0, 0}, {1, 1, 1}, 5);
    GameObject& t = static_box("Zone", {0, 1.2f, 0}, {1, 1, 1});
    t.get_component<BoxCollider>()->set_trigger(true);
    // Turns the result into names so that a failure prints something readable. The comparison is
    // of whole vectors, so the order counts too: the expected lists follow the order in which the
    // boxes were created.
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> n;
        for (Collider* c : cs) n.push_back(c->game_object().name());
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(world.overlap_sphere({0, 0, 0}, 1.0f)), (V{"Near", "Hidden", "Zone"}));
    EXPECT_EQ(names(world.overlap_sphere({0, 0, 0}, 1.0f, ~layer_bit(5))), (V{"Near", "Zone"}));
    world.set_queries_hit_triggers(false);
    EXPECT_EQ(names(world.overlap_sphere({0, 0, 0}, 1.0f)), (V{"Near", "Hidden"}));
    EXPECT_EQ(names(world.overlap_sphere({0, 0, 0}, 0.4f)), V{});
    // Starts capturing before the call whose message it must see. A radius that is not a number
    // gives an empty result and a logged refusal.
    LogCapture log;
    EXPECT_TRUE(world.overlap_sphere({0, 0, 0}, std::nanf("")).empty());
    EXPECT_TRUE(log.contains("overlap_sphere refused"));
}

// ---- contacts ---------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactBeginsOnceAndAgainAfterSeparating) {
    // Both objects get their log before the first step, since an enter report goes out once and
    // would be missed by a log added later.
    GameObject& ground = floor();
    auto& ground_log = ground.add_component<ContactLog>();
    GameObject& b = ball("Ball", {0, 1.0f, 0});
    auto& ball_log = b.add_component<ContactLog>();
    // 60 steps are 1.2 s. The drop of 0.5 m takes about 0.3 s at Earth gravity, so the ball has
    // long been lying on the floor when the logs are read, and a contact reported again in each
    // step would show up as a larger count.
    step(60);  // falls 0.5 m and settles
    ASSERT_EQ(ball_log.collisions.size(), 1u);
    ASSERT_EQ(ground_log.collisions.size(), 1u);
    // A reference into the log's vector. The second landing appends to that vector and may move
    // its storage, so c, and g below, are read only before the ball is lifted again.
    const Collision& c = ball_log.collisions[0];
    EXPECT_EQ(c.collider, ground.get_component<BoxCollider>());
    EXPECT_EQ(c.game_object, &ground);
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.this_collider, b.get_component<SphereCollider>());
    ASSERT_GE(c.contact_count(), 1);
    EXPECT_NEAR(c.contact(0).point.y, 0.0f, 0.02f);
    EXPECT_NEAR(c.contact(0).normal.y, 1.0f, 1e-3f);  // from the floor toward the ball
    EXPECT_GT(c.relative_velocity.y, 2.0f);            // seen from the falling ball, the floor came up
    const Collision& g = ground_log.collisions[0];
    EXPECT_EQ(g.rigidbody, b.get_component<RigidBody>());
    // The floor's log describes the same contact from the other side: the collider and body named
    // are the ball's, and the normal is turned round to point down.
    EXPECT_NEAR(g.contact(0).normal.y, -1.0f, 1e-3f);

    // Lifting the ball by 1.5 m ends the contact. Three steps later it has dropped only a few
    // centimetres, so no new report may exist yet; 60 more steps cover the fall of roughly 0.55 s
    // and bring exactly one more report to each side.
    b.get_component<RigidBody>()->set_position({0, 2.0f, 0});
    step(3);
    EXPECT_EQ(ball_log.collisions.size(), 1u);  // in the air
    step(60);
    EXPECT_EQ(ball_log.collisions.size(), 2u);
    EXPECT_EQ(ground_log.collisions.size(), 2u);
}

TEST_F(PhysicsTest, TriggersReportEnterToBothSidesAndDoNotCollide) {
    floor();
    GameObject& zone = static_box("Zone", {0, 2, 0}, {2, 1, 2});
    zone.get_component<BoxCollider>()->set_trigger(true);
    auto& zone_log = zone.add_component<ContactLog>();
    GameObject& b = ball("Ball", {0, 4, 0});
    auto& ball_log = b.add_component<ContactLog>();
    // Two seconds: the fall from y = 4 to the floor takes about 0.85 s and leads through the zone,
    // which spans 1.5 to 2.5. The ball's log then has to hold one trigger, the zone, and one
    // collision, the floor.
    step(100);
    ASSERT_EQ(zone_log.triggers.size(), 1u);
    EXPECT_EQ(zone_log.triggers[0], b.get_component<SphereCollider>());
    ASSERT_EQ(ball_log.triggers.size(), 1u);
    EXPECT_EQ(ball_log.triggers[0], zone.get_component<BoxCollider>());
    EXPECT_TRUE(zone_log.collisions.empty());
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);  // fell through the trigger onto the floor
    EXPECT_EQ(ball_log.collisions.size(), 1u);

    // A trigger riding on a body reports what it meets, never the body itself.
    GameObject& carrier = ball("Carrier", {5, 3, 0});
    // The sensor shares the carrier's centre but is twice its radius. On landing it reaches 0.5 m
    // below the floor's surface, which gives it its one report. A solid sphere of that size would
    // have stopped the body at y = 1.0 instead of 0.5.
    GameObject& sensor = object("Sensor", {5, 3, 0}, &carrier);
    auto& sensor_sphere = sensor.add_component<SphereCollider>();
    sensor_sphere.set_radius(1.0f);
    sensor_sphere.set_trigger(true);
    auto& sensor_log = sensor.add_component<ContactLog>();
    EXPECT_EQ(sensor_sphere.attached_rigidbody(), carrier.get_component<RigidBody>());
    step(100);
    // The sensor surrounds the carrier's own ball from the start, so a count of one shows that
    // this overlap was not reported.
    ASSERT_EQ(sensor_log.triggers.size(), 1u);
    EXPECT_EQ(sensor_log.triggers[0]->game_object().name(), "Floor");
    EXPECT_NEAR(sensor.transform().position().y, 0.5f, 0.05f);  // carried down; it did not hold the body up
}

// Runs its functions in its own physics-step and per-frame hooks: a handler
// earlier in the step than the contacts, and one after the steps.
class Hooks : public Component {
    WARREN_COMPONENT(Hooks)
public:
    std::function<void()> on_step, on_frame;
    void fixed_update() override {
        if (on_step) on_step();
    }
    void update() override {
        if (on_frame) on_frame();
    }
};

// A ball destroyed by a handler early in a frame, then moved into a trigger
// zone in the same step: the contact that begins in that step still reaches
// it and the zone, and queries meet it, carried by its body, for the rest of
// the frame, even after the world is rebuilt (an object moved to another
// parent). From the next frame on nothing meets it.
TEST_F(PhysicsTest, WhatIsDestroyedInAFrameIsMetByContactsAndQueriesUntilTheFrameEnds) {
    GameObject& zone = static_box("Zone", {0, 1, 0}, {2, 2, 2});
    zone.get_component<BoxCollider>()->set_trigger(true);
    auto& zone_log = zone.add_component<ContactLog>();
    GameObject& b = ball("Ball", {10, 1, 0});
    RigidBody& rb = *b.get_component<RigidBody>();
    rb.set_use_gravity(false);
    auto& ball_log = b.add_component<ContactLog>();
    const Ref<GameObject> ball_ref(&b);
    Hooks& hooks = object("Hooks", {}).add_component<Hooks>();
    step(2);

    bool seen_in_frame = false;
    hooks.on_step = [&] {
        scene.destroy(b);
        b.transform().set_position({0, 1, 0});
        hooks.on_step = nullptr;
    };
    hooks.on_frame = [&] {
        // A reparenting makes every collider look again for the body above it.
        object("Moved", {}).transform().set_parent(&zone.transform());
        RaycastHit hit;
        ASSERT_TRUE(world.raycast({0, 5, 0}, Vector3::down(), hit, 10, k_default_raycast_layers, QueryTriggers::ignore));
        EXPECT_EQ(hit.game_object, &b);
        EXPECT_EQ(hit.rigidbody, &rb) << "still carried by its body";
        EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
        const std::vector<Collider*> near = world.overlap_sphere({0, 1, 0}, 0.2f);
        EXPECT_NE(std::find(near.begin(), near.end(), b.get_component<SphereCollider>()), near.end());
        EXPECT_EQ(ball_log.triggers.size(), 1u) << "the ball, destroyed earlier in the step, heard the zone";
        seen_in_frame = true;
        hooks.on_frame = nullptr;
    };
    step();
    EXPECT_TRUE(seen_in_frame);
    EXPECT_EQ(zone_log.triggers.size(), 1u) << "the zone heard the ball";
    EXPECT_FALSE(ball_ref);

    RaycastHit hit;
    EXPECT_FALSE(world.raycast({0, 5, 0}, Vector3::down(), hit, 10, k_default_raycast_layers, QueryTriggers::ignore));
    EXPECT_TRUE(world.overlap_sphere({0, 1, 0}, 0.2f, k_all_layers, QueryTriggers::ignore).empty());
    step(3);
    EXPECT_EQ(zone_log.triggers.size(), 1u);
}

// ---- forces -------------------------------------------------------------------------------

struct ForceCase {
    // Chooses what a push of 10 means: a force or an acceleration works over the 0.02 s step,
    // while an impulse or a velocity change works at once; force and impulse are also divided by
    // the mass.
    ForceMode mode;
    float expected_dv_mass_1, expected_dv_mass_100;  // m/s after one step from a push of 10
};

TEST_F(PhysicsTest, ForceModesScaleWithMassAndStep) {
    // Worked out for a push of 10: force gives 10 × 0.02 = 0.2 m/s at 1 kg and 0.002 at 100 kg;
    // acceleration gives 0.2 for both; impulse gives 10 and 0.1; velocity change gives 10 for
    // both.
    const ForceCase cases[] = {
        {ForceMode::force, 10 * k_step, 10 * k_step / 100},
        {ForceMode::acceleration, 10 * k_step, 10 * k_step},
        {ForceMode::impulse, 10, 10.0f / 100},
        {ForceMode::velocity_change, 10, 10},
    };
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        GameObject& a = ball("Light", {0, 10, 0}, 0.5f, 1.0f);
        GameObject& b = ball("Heavy", {10, 10, 0}, 0.5f, 100.0f);
        RigidBody& ra = *a.get_component<RigidBody>();
        RigidBody& rb = *b.get_component<RigidBody>();
        ra.set_use_gravity(false);
        rb.set_use_gravity(false);
        ra.add_force({10, 0, 0}, c.mode);
        rb.add_force({10, 0, 0}, c.mode);
        step();
        EXPECT_NEAR(ra.velocity().x, c.expected_dv_mass_1, 1e-5f);
        EXPECT_NEAR(rb.velocity().x, c.expected_dv_mass_100, 1e-5f);
        // Destroyed objects leave at the end of a frame, so a step has to run before the next
        // round puts two new balls at the same places; otherwise they would start inside the old
        // ones and be pushed apart.
        scene.destroy(a);
        scene.destroy(b);
        step();
    }
    // A velocity change is exactly the same for either mass, to the bit.
    GameObject& a = ball("Light", {0, 10, 0}, 0.5f, 1.0f);
    // Gravity stays on for this pair, unlike in the loop above.
    GameObject& b = ball("Heavy", {10, 10, 0}, 0.5f, 100.0f);
    a.get_component<RigidBody>()->add_force({0.1f, 0.7f, -3.3f}, ForceMode::velocity_change);
    b.get_component<RigidBody>()->add_force({0.1f, 0.7f, -3.3f}, ForceMode::velocity_change);
    // Read without a step in between: a velocity change shows in velocity() as soon as add_force
    // returns.
    const Vector3 va = a.get_component<RigidBody>()->velocity(), vb = b.get_component<RigidBody>()->velocity();
    // Compares the raw bytes, so not even a rounding difference in the last bit passes. After five
    // more steps the same must hold, which also covers the way gravity is added to bodies of
    // different mass.
    EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0);
    step(5);
    const Vector3 va5 = a.get_component<RigidBody>()->velocity(), vb5 = b.get_component<RigidBody>()->velocity();
    EXPECT_EQ(std::memcmp(&va5, &vb5, sizeof va5), 0);
}

// The blast is centred on the origin. radius is its reach and upward its upward modifier;
// expected_dir has unit length and is read only when expected_speed is above 0.
struct BlastCase {
    const char* label;
    Vector3 body;           // centre of a 0.5 m ball
    float radius, upward;
    float expected_speed;   // m/s after an impulse of 100 on 1 kg
    Vector3 expected_dir;
};

TEST_F(PhysicsTest, ExplosionFallsOffLinearlyFromTheNearestPoint) {
    const float s = std::sqrt(0.5f);
    // Strength is 1 - distance / radius, measured to the nearest point of the ball. A centre 3 m
    // away puts that point at 2.5 m, hence 1 - 2.5 / 10 = 0.75. In the upward row the point is (2,
    // 0, 0), so the strength is 1 - 2 / 10 = 0.8, measured from the true centre. Only the
    // direction uses a centre lowered by 2 m: from (0, -2, 0) to (2, 0, 0) is an equal part
    // sideways and up, which is s, s.
    const BlastCase cases[] = {
        {"nearest point 2.5 m of 10", {3, 0, 0}, 10, 0, 100 * 0.75f, {1, 0, 0}},
        {"nearest point 7.5 m of 10", {8, 0, 0}, 10, 0, 100 * 0.25f, {1, 0, 0}},
        {"beyond the radius", {0, 0, 12}, 10, 0, 0, {0, 0, 0}},
        {"at the radius exactly", {0, 0, 10.5f}, 10, 0, 0, {0, 0, 0}},
        {"radius 0 is full strength anywhere", {0, 0, 30}, 0, 0, 100, {0, 0, 1}},
        {"upward modifier lifts", {2.5f, 0, 0}, 10, 2, 100 * 0.8f, {s, s, 0}},
        {"centre inside pushes toward the centre of mass", {0, 0.25f, 0}, 10, 0, 100, {0, 1, 0}},
    };
    for (const BlastCase& c : cases) {
        SCOPED_TRACE(c.label);
        GameObject& o = ball("Target", c.body);
        RigidBody& rb = *o.get_component<RigidBody>();
        rb.set_use_gravity(false);
        // The velocity is read straight after the call, before any step, so neither gravity nor
        // drag has a chance to change it and the 1e-3 tolerance can stay tight.
        rb.add_explosion_force(100, {0, 0, 0}, c.radius, c.upward, ForceMode::impulse);
        const Vector3 v = rb.velocity();
        EXPECT_NEAR(v.magnitude(), c.expected_speed, 1e-3f);
        // A ball that was not pushed has no direction to compare.
        if (c.expected_speed > 0) {
            EXPECT_NEAR(v.normalized().x, c.expected_dir.x, 1e-4f);
            EXPECT_NEAR(v.normalized().y, c.expected_dir.y, 1e-4f);
            EXPECT_NEAR(v.normalized().z, c.expected_dir.z, 1e-4f);
        }
        scene.destroy(o);
        // Takes the ball out at once without running a frame, so the next row finds the space
        // around the origin empty.
        scene.flush_destroyed();
    }
}

// ---- bodies and their colliders -----------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformPushesADynamicOne) {
    floor();
    GameObject& crate = object("Crate", {0, 0.5f, 0});
    box(crate, {1, 1, 1});
    body(crate, 5.0f);
    GameObject& pusher = object("Pusher", {-2, 0.5f, 0});
    box(pusher, {1, 1, 1});
    body(pusher).set_kinematic(true);
    // Gives the crate a moment to settle on the floor before the pusher sets off.
    step(10);
    for (int i = 0; i < 60; ++i) {
        pusher.transform().translate({0.05f, 0, 0}, Space::world);  // 2.5 m/s
        step();
    }
    // The pusher goes 60 × 0.05 = 3 m, from -2 to 1. Both boxes are 1 m wide, so their centres are
    // 1 m apart when they touch, and the crate should end near x = 2. The limits 0.9 and 1.8 leave
    // room for a little overlap at the contact.
    EXPECT_NEAR(pusher.transform().position().x, 1.0f, 1e-4f);  // it went exactly where it was put
    const float gap = crate.transform().position().x - pusher.transform().position().x;
    EXPECT_GT(gap, 0.9f);  // pushed ahead, not passed through
    EXPECT_GT(crate.transform().position().x, 1.8f);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
}

// A kinematic body moved by game code stands in the broadphase in a box
// larger than itself that follows it only now and then; rays and overlaps
// still find it exactly where it is, after creeping moves that stay inside
// that box and after jumps that leave it, and never where it was.
TEST_F(PhysicsTest, RaysAndOverlapsFindAMovedKinematicBodyWhereItIs) {
    GameObject& bone = object("Bone", {0, 1, 0});
    box(bone, {0.2f, 0.2f, 0.2f});
    body(bone).set_kinematic(true);
    step();
    PhysicsWorld& w = PhysicsWorld::of(scene);
    float x = 0;
    for (const float move : {0.01f, 0.03f, 0.01f, 0.4f, -0.02f, 2.0f, 0.05f, -3.0f}) {
        for (int i = 0; i < 12; ++i) {
            x += move;
            bone.transform().set_position({x, 1, 0});
            step();
            SCOPED_TRACE(testing::Message() << "moving " << move << " m a step, at x = " << x);
            RaycastHit hit;
            // Down onto it inside each face, and a little outside them (boxes
            // keep a few millimetres of margin).
            ASSERT_TRUE(w.raycast({x + 0.08f, 5, 0}, {0, -1, 0}, hit));
            EXPECT_EQ(hit.game_object, &bone);
            EXPECT_NEAR(hit.point.y, 1.1f, 5e-3f);
            ASSERT_TRUE(w.raycast({x - 0.08f, 5, 0}, {0, -1, 0}, hit));
            EXPECT_FALSE(w.raycast({x + 0.13f, 5, 0}, {0, -1, 0}, hit));
            EXPECT_FALSE(w.raycast({x - 0.13f, 5, 0}, {0, -1, 0}, hit));
            // A sphere into its side overlaps it; one 2 cm away does not.
            EXPECT_EQ(w.overlap_sphere({x, 1, 0.15f}, 0.06f).size(), 1u);
            EXPECT_TRUE(w.overlap_sphere({x, 1, 0.2f}, 0.08f).empty());
        }
    }
}

// A kinematic body carried by game code (a skeleton's bone under an object an
// agent walks) has the speed of its moves, whatever the frame rate against
// the physics step, keeps it when it is made dynamic, and stands still once a
// frame goes by without a move.
TEST(KinematicVelocity, IsTheSpeedOfItsMovesAndCarriesOverWhenItGoesDynamic) {
    // The pairs cover one step per frame, two steps per frame, frames slightly shorter and longer
    // than a step, and frames so short that most of them run no step at all. In the uneven cases a
    // speed taken as one frame's move divided by one step would come out wrong.
    struct Case { float frame, step; };
    for (const Case c : {Case{0.02f, 0.02f}, Case{0.02f, 0.01f}, Case{1.0f / 60, 0.02f}, Case{1.0f / 30, 0.02f},
                         Case{1.0f / 144, 0.02f}}) {
        SCOPED_TRACE(testing::Message() << "frames of " << c.frame << " s, steps of " << c.step << " s");
        Scene scene;
        scene.time().set_fixed_delta(c.step);
        GameObject& carrier = scene.create_object("Carrier");
        GameObject& bone = scene.create_object("Bone", &carrier);
        // The bone sits off its carrier's origin and only the carrier is moved, so the bone's
        // local position stays the same throughout. Its speed can be found only from its pose in
        // the world.
        bone.transform().set_local_position({1, 1, 0});
        bone.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.3f});
        RigidBody& rb = bone.add_component<RigidBody>();
        rb.set_kinematic(true);
        const Vector3 speed{0, 0, 3};  // m/s, set once a frame before the frame runs
        float moved_for = 0;
        for (int i = 0; moved_for < 1.0f; ++i) {
            // The move comes before the frame, so the steps inside that frame see it.
            carrier.transform().translate(speed * c.frame, Space::world);
            scene.frame(c.frame);
            moved_for += c.frame;
            // The first 0.2 s are left unchecked, since the speed needs a few frames and steps to
            // build up; after that it must hold in each frame, including those without a step.
            if (moved_for > 0.2f) { ASSERT_LT((rb.velocity() - speed).magnitude(), 0.02f) << "frame " << i; }
        }
        EXPECT_EQ(bone.transform().position().y, 1.0f) << "kinematic: no gravity";
        rb.set_kinematic(false);
        // Half a second at 3 m/s is 1.5 m. Nothing lies below the bone, and at Earth gravity it
        // drops about 1.2 m in that time, from y = 1 to below 0.
        const float z0 = bone.transform().position().z;
        for (float t = 0; t < 0.5f; t += c.frame) scene.frame(c.frame);
        EXPECT_NEAR(bone.transform().position().z - z0, 1.5f, 0.1f) << "went on at 3 m/s";
        EXPECT_LT(bone.transform().position().y, 0.0f) << "and falls";

        rb.set_kinematic(true);  // again kinematic, left where it is
        for (float t = 0; t < 0.1f; t += c.frame) scene.frame(c.frame);
        // An exact comparison: with no moves left the speed must be zero, not a small remainder of
        // the flight before.
        EXPECT_EQ(rb.velocity(), Vector3::zero());
    }
}

TEST_F(PhysicsTest, ChildCollidersJoinTheBodyAboveThemAtTheirCentreOfMass) {
    floor();
    GameObject& root = object("Cart", {0, 3, 0});
    // object() sets the position after the parent, and in world space, so the numbers in these
    // calls are world coordinates even for the nested objects.
    GameObject& left = object("Left", {-1, 3, 0}, &root);
    GameObject& right = object("Right", {3, 3, 0}, &root);
    box(left, {1, 1, 1});
    box(right, {2, 1, 1});  // twice the volume
    GameObject& deep = object("Deep", {3, 4, 0}, &right);
    deep.set_layer(8);
    // 0.5 × 0.5 × 0.5 = 0.125 cubic metres, the third weight in the sum below. The box is a
    // grandchild of the cart and on another layer, yet still belongs to its body.
    auto& deep_box = box(deep, {0.5f, 0.5f, 0.5f});
    RigidBody& rb = body(root, 3.0f);
    // Volume-weighted: (1 × -1 + 2 × 3 + 0.125 × 3) / 3.125 along x.
    const float expected_x = (-1.0f + 6.0f + 0.375f) / 3.125f;
    // 5.375 / 3.125 = 1.72. The cart stands at x = 0 without rotation or scale, so the local and
    // the world centre have the same x.
    EXPECT_NEAR(rb.center_of_mass().x, expected_x, 1e-4f);
    EXPECT_NEAR(rb.world_center_of_mass().x, expected_x, 1e-4f);
    EXPECT_EQ(rb.attached_colliders().size(), 3u);
    EXPECT_EQ(deep_box.attached_rigidbody(), &rb);

    RaycastHit hit;
    // Looking down at x = 3, the top of Deep at 4.25 comes before the top of Right at 3.5. The hit
    // names the object that carries the collider, while its rigidbody is the one on the cart
    // above.
    ASSERT_TRUE(world.raycast({3, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.game_object, &deep);
    EXPECT_EQ(hit.rigidbody, &rb);

    // Without rotation the offsets between the parts stay as they were built, 3 - (-1) = 4 m along
    // x and 4 - 3 = 1 m in height, so they can be checked after the landing. Left is 1 m high and
    // rests at 0.5.
    rb.set_freeze_rotation(true);
    step(100);  // falls as one piece and lands flat
    EXPECT_NEAR(left.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(right.transform().position().x - left.transform().position().x, 4.0f, 1e-3f);
    EXPECT_NEAR(deep.transform().position().y - right.transform().position().y, 1.0f, 1e-3f);

    // A body added above a static collider adopts it.
    GameObject& crate = static_box("Crate", {10, 2, 0}, {1, 1, 1});
    EXPECT_EQ(crate.get_component<BoxCollider>()->attached_rigidbody(), nullptr);
    RigidBody& later = body(crate);
    EXPECT_EQ(crate.get_component<BoxCollider>()->attached_rigidbody(), &later);
    // Once it has a body the crate is no longer static: it drops the 1.5 m to the floor, which
    // takes about 0.55 s of these 1.2 s.
    step(60);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ReparentedCollidersFollowTheBodyAboveThem) {
    GameObject& cart = object("Cart", {0, 10, 0});
    RigidBody& rb = body(cart);
    // Keeps the cart hanging at y = 10 while its colliders come and go.
    rb.set_use_gravity(false);
    GameObject& part = object("Part", {0, 10, 0}, &cart);
    BoxCollider& part_box = box(part, {1, 1, 1});
    GameObject& loose = static_box("Loose", {20, 0.5f, 0}, {1, 1, 1});
    step();
    ASSERT_EQ(part_box.attached_rigidbody(), &rb);

    // Out from under the body: a static collider where it now stands.
    part.transform().set_parent(nullptr);
    part.transform().set_position({10, 0.5f, 0});
    // The change of parent is checked after a step, once the world has had the chance to take it
    // up.
    step();
    EXPECT_EQ(part_box.attached_rigidbody(), nullptr);
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({10, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.game_object, &part);

    // Under the body: it joins the compound.
    loose.transform().set_parent(&cart.transform());
    step();
    EXPECT_EQ(loose.get_component<BoxCollider>()->attached_rigidbody(), &rb);
    // One and not two: Part has left the compound and Loose has joined it. A body that kept its
    // old colliders would still count Part.
    EXPECT_EQ(rb.attached_colliders().size(), 1u);
}

TEST_F(PhysicsTest, RemovedOrInactiveCollidersLeaveTheWorld) {
    GameObject& ground = floor();
    GameObject& b = ball("Ball", {0, 0.5f, 0});
    step(10);
    RaycastHit hit;
    // The ray goes down at x = 5, well clear of the ball, so it can only meet the floor.
    ASSERT_TRUE(world.raycast({5, 5, 0}, {0, -1, 0}, hit));

    scene.destroy(*ground.get_component<BoxCollider>());
    EXPECT_TRUE(world.raycast({5, 5, 0}, {0, -1, 0}, hit));  // still there until the end of the frame
    // This step ends the frame in which the collider was destroyed, and with it the collider
    // leaves the world.
    step();
    EXPECT_FALSE(world.raycast({5, 5, 0}, {0, -1, 0}, hit));
    // 0.4 s of falling is about 0.8 m, enough to take the ball from 0.5 to below 0. A body still
    // held up by a contact with the removed floor would stay where it was.
    step(20);
    EXPECT_LT(b.transform().position().y, 0.0f);  // nothing to stand on

    // An inactive object takes its body out and brings it back where it was.
    GameObject& wall = static_box("Wall", {0, 0, 10}, {4, 4, 1});
    // Placed at the origin with no speed and no gravity, so the ball has no reason to move when it
    // comes back, and its position can be compared exactly.
    b.get_component<RigidBody>()->set_position({0, 0, 0});
    b.get_component<RigidBody>()->set_velocity({0, 0, 0});
    b.get_component<RigidBody>()->set_use_gravity(false);
    b.set_active(false);
    wall.set_active(false);
    // No step has run since both objects were switched off: they leave the world right away, and
    // further down they return to it in the same way.
    EXPECT_FALSE(world.raycast({0, 0, -5}, {0, 0, 1}, hit));
    step(5);
    EXPECT_EQ(b.transform().position(), Vector3(0, 0, 0));
    b.set_active(true);
    wall.set_active(true);
    ASSERT_TRUE(world.raycast({0, 0, -5}, {0, 0, 1}, hit));
    // Seen from z = -5 the ball at the origin comes before the wall, whose near face is at 9.5.
    EXPECT_EQ(hit.game_object, &b);
    // Switching off just the collider, with the object still active, is enough to let the ray
    // through to the wall behind.
    b.get_component<SphereCollider>()->set_enabled(false);
    ASSERT_TRUE(world.raycast({0, 0, -5}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.game_object, &wall);
}

TEST_F(PhysicsTest, BodyCountTellsBodiesFromTheCollidersThatStandAlone) {
    floor();
    static_box("Wall", {0, 1, 10}, {4, 2, 0.5f});
    GameObject& b = ball("Ball", {0, 0.5f, 0});
    GameObject& cart = object("Cart", {5, 0.5f, 0});
    body(cart, 4);
    box(object("Bed", {5, 0.5f, 0}, &cart), {2, 0.2f, 1});  // part of the cart's body
    box(object("Sensor", {5, 1.5f, 0}, &cart), {1, 1, 1}).set_trigger(true);
    box(object("Gate", {-5, 1, 0}), {1, 2, 1}).set_trigger(true);
    object("Player", {-8, 0, 0}).add_component<CharacterController>().set_center({0, 1, 0});

    // Taken before any step, so the counts must be right as soon as the components are added. Two
    // bodies: the ball and the cart. Two triggers: the one on the cart and the gate, so a trigger
    // is counted as such whether or not it rides on a body.
    PhysicsBodyCount n = world.body_count();
    EXPECT_EQ(n.rigid_bodies, 2);
    EXPECT_EQ(n.static_colliders, 2) << "the floor and the wall; the cart's bed is part of its body";
    EXPECT_EQ(n.triggers, 2);
    EXPECT_EQ(n.characters, 1);
    EXPECT_EQ(n.colliders(), 5);
    EXPECT_EQ(n.sleeping, 0);

    step(200);  // four seconds at rest on the floor
    EXPECT_EQ(world.body_count().sleeping, 2);
    // The push must wake the ball alone: the cart is 5 m away and stays asleep, which takes the
    // count from 2 to 1.
    b.get_component<RigidBody>()->add_force({0, 5, 0}, ForceMode::impulse);
    step();
    EXPECT_EQ(world.body_count().sleeping, 1);

    scene.destroy(b);
    scene.destroy(*scene.find("Wall"));
    step();
    // n is a copy from the time of the first call, so it has to be fetched again after the objects
    // are gone. The cart and the floor remain.
    n = world.body_count();
    EXPECT_EQ(n.rigid_bodies, 1);
    EXPECT_EQ(n.static_colliders, 1);
}

TEST_F(PhysicsTest, ASecondBodyOnOneObjectIsRefusedAndTheObjectStillLands) {
    floor();
    GameObject& crate = object("Crate", {0, 2, 0});
    BoxCollider& collider = box(crate, {1, 1, 1});
    RigidBody& body = crate.add_component<RigidBody>();
    // Begins after the first body is in place, so what it captures comes from the second attempt.
    LogCapture log;
    // A refused add still returns a usable reference, the body already there, so a caller that
    // chains a setter onto it changes that one.
    EXPECT_EQ(&crate.add_component<RigidBody>(), &body);
    EXPECT_EQ(crate.get_components<RigidBody>().size(), 1u);
    EXPECT_TRUE(log.contains("/Crate: already has a RigidBody")) << log.text();
    EXPECT_EQ(crate.get_component<Collider>(), &collider) << "found by its base class";
    // The refusal must leave the first body working: the crate still drops from y = 2 and rests at
    // half its height.
    step(100);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, TransformsAndBodiesStayInStep) {
    floor();
    GameObject& b = ball("Ball", {0, 5, 0});
    RigidBody& rb = *b.get_component<RigidBody>();
    rb.set_velocity({1, 0, 0});
    step(10);
    EXPECT_LT(b.transform().position().y, 5.0f);  // the body's pose reached the object
    EXPECT_GT(b.transform().position().x, 0.15f);
    // Exactly equal, with no tolerance: after a step the body and its object report the same pose.
    EXPECT_EQ(rb.position(), b.transform().position());

    // Saved before the teleport, as the step after it adds gravity to the speed. That one step of
    // gravity moves the ball about 4 mm further, which the 0.01 tolerance on y allows for.
    const Vector3 v = rb.velocity();
    b.transform().set_position({3, 2, 0});  // game code teleports it
    step();
    EXPECT_NEAR(b.transform().position().x, 3.0f + v.x * k_step, 1e-3f);  // kept its velocity
    EXPECT_NEAR(b.transform().position().y, 2.0f + v.y * k_step, 0.01f);

    rb.set_kinematic(true);
    // The target is reached in the next step, and exactly, since a kinematic body is placed and
    // not pushed.
    rb.move_position({5, 2, 0});
    step();
    EXPECT_EQ(b.transform().position(), Vector3(5, 2, 0));
    step(10);
    EXPECT_EQ(b.transform().position(), Vector3(5, 2, 0));  // kinematic: no gravity
    rb.set_kinematic(false);
    step(100);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);

    Vector3 p;
    Quaternion q;
    // Switched on before the steps, so the body has two poses to blend when it is asked. The ball
    // is falling, so the earlier pose is the higher one and the pose in between must lie above the
    // current one.
    rb.set_interpolation(RigidbodyInterpolation::interpolate);
    rb.set_position({0, 10, 0});
    step(3);
    rb.interpolated_pose(0.5f, p, q);
    EXPECT_GT(p.y, b.transform().position().y);  // halfway back to the pose before the last step

    // Static colliders follow their objects' moves and scale.
    GameObject& post = static_box("Post", {0, 1, 8}, {1, 2, 1});
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 1, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    post.transform().set_local_scale({1, 1, 3});
    post.transform().translate({0, 0, 1}, Space::world);
    // No step runs between the move and the query, so the world is told here to take over the
    // changed transforms.
    world.sync_transforms();
    ASSERT_TRUE(world.raycast({0, 1, 0}, {0, 0, 1}, hit));
    // The centre is now at 9 and half the depth is 1.5, giving 7.5. Taking up only the move would
    // give 8.5, and only the scale 6.5.
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);  // 1 m further, 1 m thicker toward us
    EXPECT_EQ(hit.game_object, &post);
}

// Changes one transform in every fixed_update, before that step's physics.
class StepMover : public Component {
    WARREN_COMPONENT(StepMover)
public:
    // Must be set before the first frame, since fixed_update follows it without a check.
    Transform* target = nullptr;
    Vector3 offset;       // metres added to the local position per step
    float turn = 0;       // degrees about the local Y axis per step
    float grow = 1;       // local scale multiplied by this per step
    void fixed_update() override {
        // Added to the local position, so the target slides along its parent's axes, whatever its
        // own rotation. The turn and the growth do not change this position either, so the three
        // changes do not affect each other.
        target->set_local_position(target->local_position() + offset);
        target->rotate({0, turn, 0});
        target->set_local_scale(target->local_scale() * grow);
    }
};

// One kind of movement per row. A field that should do nothing has its neutral value: zero offset,
// turn 0, or grow 1, as the scale is multiplied.
struct FollowCase {
    const char* label;
    int moved;  // 0 the root, 1 the middle object, 2 the collider's own object
    Vector3 offset;
    float turn, grow;
};

TEST_F(PhysicsTest, StaticColliderFollowsAnAncestorMovedInTheSameStep) {
    // A static plate two levels below a root, 2 m out from the middle
    // object's axis; each step one of the three moves in fixed_update, and a
    // ray straight down onto where the plate now is must find its top there
    // in the world as that step left it. A pose one step late misses or hits
    // at the wrong height.
    const FollowCase cases[] = {
        {"root slides", 0, {3, 0, 0}, 0, 1},
        {"middle slides up", 1, {0, 0.5f, 0}, 0, 1},
        {"middle turns", 1, {}, 40, 1},
        {"root grows", 0, {}, 0, 1.25f},
        {"plate itself slides", 2, {0, 0, 3}, 0, 1},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A scene of its own for each row, so the ray cannot meet the plate of a row before.
        Scene s;
        PhysicsWorld& w = PhysicsWorld::of(s);
        GameObject& root = s.create_object("Rig");
        GameObject& middle = s.create_object("Arm", &root);
        middle.transform().set_local_position({0, 1, 0});
        GameObject& plate = s.create_object("Plate", &middle);
        plate.transform().set_local_position({2, 1, 0});
        plate.add_component<BoxCollider>().set_size({1, 0.2f, 1});
        // In the order that FollowCase::moved counts in; changing the order here changes which
        // object each row moves.
        GameObject* moved[] = {&root, &middle, &plate};
        auto& mover = s.create_object("Mover").add_component<StepMover>();
        mover.target = &moved[c.moved]->transform();
        mover.offset = c.offset;
        mover.turn = c.turn;
        mover.grow = c.grow;
        // Six steps let an error add up or show itself in a later pose. Sliding 3 m per step
        // leaves a late plate, only 1 m wide, entirely beside the ray. Turning 40° on a 2 m arm
        // shifts it by about 1.37 m, which is a miss as well. Rising 0.5 m per step keeps it under
        // the ray but at the wrong height.
        for (int i = 0; i < 6; ++i) {
            s.frame(k_step);
            // Where the plate is, from the local poses (not the cached world pose).
            const Transform& t = plate.transform();
            const Vector3 at = t.parent()->transform_point(t.local_position());
            float scale = 1;
            // Multiplying the y scales up the chain is enough here, because the rows scale evenly
            // and turn only about y. After one step of growth the root's scale is 1.25: the centre
            // is at 2 × 1.25 = 2.5, half the thickness is 0.125, and the top is at 2.625.
            for (const Transform* p = &t; p; p = p->parent()) scale *= p->local_scale().y;
            const float top = at.y + 0.1f * scale;
            // The world position the transform reports must agree with the one built from the
            // local poses, so a failure here tells a stale transform from a stale collider.
            EXPECT_NEAR(Vector3::distance(t.position(), at), 0.0f, 1e-4f) << "step " << i;
            RaycastHit hit;
            ASSERT_TRUE(w.raycast({at.x, 50, at.z}, {0, -1, 0}, hit)) << "step " << i;
            EXPECT_EQ(hit.game_object, &plate);
            EXPECT_NEAR(hit.point.y, top, 1e-3f) << "step " << i;
        }
    }
}

TEST_F(PhysicsTest, RestingStackFallsAsleepAndWakesWhenHit) {
    floor();
    // 250 crates of 0.5 m, 5 x 5 columns 10 high, each a little above the one below.
    std::vector<RigidBody*> crates;
    // i counts along x, then z, then up. For example, i = 37 gives x = 2, z = 2 and y = 1, which
    // is a crate at (0, 0.77, 0). Neighbours stand 0.52 m apart, so there are 2 cm between
    // columns, and layers are 0.51 m apart, so each crate first drops about 1 cm.
    for (int i = 0; i < 250; ++i) {
        const float x = static_cast<float>(i % 5), z = static_cast<float>((i / 5) % 5), y = static_cast<float>(i / 25);
        GameObject& o = object("Crate", {-1.04f + 0.52f * x, 0.26f + 0.51f * y, -1.04f + 0.52f * z});
        box(o, {0.5f, 0.5f, 0.5f});
        crates.push_back(&body(o, 2));
    }
    // Beside it, bodies told never to sleep.
    GameObject& awake = object("Awake", {6, 0.26f, 0});
    box(awake, {0.5f, 0.5f, 0.5f});
    // A threshold of 0 on the linear speed, and on the body below one on the angular speed: either
    // alone must keep a body awake, however still it lies.
    body(awake).set_sleep_threshold(0);
    GameObject& spinning = object("Spinning", {8, 0.26f, 0});
    box(spinning, {0.5f, 0.5f, 0.5f});
    body(spinning).set_sleep_angular_threshold(0);

    auto asleep = [&] {
        int n = 0;
        for (const RigidBody* c : crates) n += c->is_sleeping();
        return n;
    };
    int steps = 0;
    // Stops as soon as all are asleep, so steps tells how long it took; the limit keeps a stack
    // that stays restless from looping forever.
    while (asleep() < 250 && steps < 250) {  // 250 steps of 0.02 s: five seconds
        step();
        ++steps;
    }
    ASSERT_EQ(asleep(), 250) << "after " << steps * k_step << " s";
    EXPECT_FALSE(awake.get_component<RigidBody>()->is_sleeping());
    EXPECT_FALSE(spinning.get_component<RigidBody>()->is_sleeping());
    // A crate in the bottom layer rests with its centre at 0.25, so anything below 0.2 has sunk
    // into the floor.
    for (const RigidBody* c : crates) EXPECT_GT(c->transform().position().y, 0.2f);  // asleep standing, not fallen
    // Ten layers put the highest centre at 9 × 0.5 + 0.25 = 4.75. The limit of 4.7 leaves 5 cm for
    // the stack to sink into itself, and a column that lost a crate would be well below it.
    float top = 0;
    for (const RigidBody* c : crates) top = std::fmax(top, c->transform().position().y);
    EXPECT_GT(top, 4.7f) << "the stack still stands ten high";

    // A heavy ball thrown at the side of the stack: the crate it hits wakes,
    // and so does what rests on it.
    GameObject& thrown = ball("Thrown", {-6, 1.3f, 0}, 0.2f, 20);
    auto& log = thrown.add_component<ContactLog>();
    thrown.get_component<RigidBody>()->set_velocity({25, 0, 0});
    // At 25 m/s the ball covers 0.5 m per step and has about 4.5 m to go, so it arrives after nine
    // or ten steps. The loop ends with the first contact, so the checks see the stack just as it
    // was struck.
    for (int i = 0; i < 25 && log.collisions.empty(); ++i) step();
    ASSERT_FALSE(log.collisions.empty());
    RigidBody* hit = log.collisions.front().rigidbody;
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(hit->is_sleeping());
    // More than ten crates must have woken, so the wake has spread beyond the one that was hit.
    EXPECT_LT(asleep(), 250 - 10);
}

TEST_F(PhysicsTest, MeshColliderIsStaticGround) {
    GameObject& ground = object("Terrain", {0, 0, 0});
    auto& mesh = ground.add_component<MeshCollider>();
    // Two triangles make a 20 m square. The order of the indices decides which side faces up: for
    // 0, 2, 1 the cross product of the edges points along +y, which is the normal the ray has to
    // report below.
    ASSERT_TRUE(mesh.set_mesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2}));
    GameObject& b = ball("Ball", {2, 3, 1});
    step(100);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({1, 5, 1}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, &mesh);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);

    LogCapture log;
    // The list has one vertex, so only index 0 exists, and the third entry is 1. The mesh is
    // checked before it replaces anything: the six indices of the ground must still be there
    // afterwards.
    EXPECT_FALSE(mesh.set_mesh({{0, 0, 0}}, {0, 0, 1}));
    EXPECT_TRUE(log.contains("/Terrain: MeshCollider refused a mesh: index 2 is 1"));
    EXPECT_EQ(mesh.indices().size(), 6u);
}

// Every body's pose and velocities are finite numbers.
void expect_finite_bodies(Scene& s) {
    // Objects without a RigidBody are passed over. The checks are EXPECTs, so one bad body does
    // not hide the others, and each failure names the object by its path. The transform is checked
    // besides the body, since it receives the pose after a step.
    s.for_each_object([](GameObject& o) {
        if (RigidBody* rb = o.get_component<RigidBody>()) {
            EXPECT_TRUE(rb->position().is_finite()) << o.path();
            EXPECT_TRUE(rb->rotation().is_finite()) << o.path();
            EXPECT_TRUE(rb->velocity().is_finite()) << o.path();
            EXPECT_TRUE(rb->angular_velocity().is_finite()) << o.path();
            EXPECT_TRUE(o.transform().position().is_finite()) << o.path();
        }
    });
}

TEST_F(PhysicsTest, HingeHoldsTheDoorAtItsAnchorWithinItsLimits) {
    GameObject& door = object("Door", {0.5f, 1, 0});
    box(door, {1, 2, 0.1f});
    RigidBody& rb = body(door, 10.0f);
    auto& hinge = door.add_component<HingeJoint>();
    // The anchor is in the door's own space. With the centre at (0.5, 1, 0) the hinge line passes
    // through (0, 1, 0), the point the drift is measured from.
    hinge.set_anchor({-0.5f, 0, 0});  // the door's left edge
    hinge.set_axis({0, 1, 0});
    hinge.set_limits(true, -45, 45);
    // The joint's presence in the world is checked only after a step has run.
    step();
    ASSERT_TRUE(hinge.in_world());
    // The push acts on the free edge, 1 m from the hinge. About that line the door's inertia is
    // roughly 3.3 kg m², so 15 N s start it turning at about 4.5 rad/s. It gets to 45° in less
    // than 0.2 s of the 2 s that follow, which makes the limit stop it.
    rb.add_force_at_position({0, 0, 15}, door.transform().transform_point({0.5f, 0, 0}), ForceMode::impulse);
    float widest = 0, drift = 0;
    for (int i = 0; i < 100; ++i) {
        step();
        widest = std::fmax(widest, std::fabs(hinge.angle()));
        const Vector3 edge = door.transform().transform_point({-0.5f, 0, 0});
        drift = std::fmax(drift, Vector3::distance(edge, {0, 1, 0}));
    }
    EXPECT_LT(drift, 0.02f);
    EXPECT_GT(widest, 30.0f);
    // The 2° above the limit allow for a brief overshoot when the door strikes the stop; the lower
    // bound above shows that it did swing.
    EXPECT_LT(widest, 47.0f);

    scene.destroy(hinge);
    step(30);  // off its hinge, it falls
    EXPECT_LT(door.transform().position().y, 0.0f);
}

// The axis is a direction: one of a few micrometres or of 3e38 m turns the
// door about the same line as a unit one. One with no direction is refused.
TEST(PhysicsLimits, HingeAxesOfAnyFiniteLengthKeepTheirDirection) {
    // axis is what the hinge is given, direction the unit vector it must turn about. The squares
    // of 3e38 and 1e-30 do not fit a float, the first becoming infinite and the second zero, so a
    // length taken directly from the components would lose these directions.
    struct Case {
        const char* label;
        Vector3 axis, direction;
    } cases[] = {
        {"unit, upright", {0, 1, 0}, {0, 1, 0}},
        {"2e-6 long, upright", {0, 2e-6f, 0}, {0, 1, 0}},
        {"3e38 each way, diagonal", {3e38f, 3e38f, 3e38f}, Vector3(1, 1, 1).normalized()},
        {"1e-30 long, along z", {0, 0, 1e-30f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& door = s.create_object("Door");
        door.transform().set_position({0.5f, 1, 0});
        door.add_component<BoxCollider>().set_size({1, 2, 0.1f});
        RigidBody& rb = door.add_component<RigidBody>();
        rb.set_mass(10);
        // Gravity would swing the door about any axis that is not upright and blur the comparison,
        // so the push alone sets it turning.
        rb.set_use_gravity(false);
        auto& hinge = door.add_component<HingeJoint>();
        hinge.set_anchor({-0.5f, 0, 0});
        LogCapture log;
        hinge.set_axis(c.axis);
        // An axis of unusual length must be accepted silently, with no warning at all.
        EXPECT_EQ(log.lines.size(), 0u) << log.text();
        s.frame(0.02f);
        ASSERT_TRUE(hinge.in_world());
        // At the far edge, square to the axis.
        rb.add_force_at_position(Vector3::cross(c.direction, {1, 0, 0}) * 5.0f, door.transform().transform_point({0.5f, 0, 0}),
                                 ForceMode::impulse);
        float drift = 0;
        for (int i = 0; i < 20; ++i) {
            s.frame(0.02f);
            drift = std::fmax(drift, Vector3::distance(door.transform().transform_point({-0.5f, 0, 0}), {0, 1, 0}));
        }
        const Vector3 spin = rb.angular_velocity();
        // Checked before the spin is normalised: a door that hardly turns has no reliable
        // direction to compare.
        EXPECT_GT(spin.magnitude(), 0.1f);
        // The length of the cross product of two unit vectors is the sine of the angle between
        // them, so 0.02 is about 1.1°. It is also small when the two are opposed, so the sense of
        // the rotation is left open.
        EXPECT_LT(Vector3::cross(spin.normalized(), c.direction).magnitude(), 0.02f) << spin;
        EXPECT_LT(drift, 0.02f);
        expect_finite_bodies(s);
    }
    Scene s;
    GameObject& door = s.create_object("Props").transform().game_object();
    auto& hinge = door.add_component<HingeJoint>();
    // A zero vector has no direction, and an infinite component is not finite input. Both must
    // leave the axis at the x axis it began with.
    for (const Vector3& none : {Vector3(0, 0, 0), Vector3(0, k_infinity, 0)}) {
        LogCapture log;
        hinge.set_axis(none);
        EXPECT_TRUE(log.contains("/Props: HingeJoint refused axis")) << log.text();
        EXPECT_EQ(hinge.axis(), Vector3(1, 0, 0));
    }
}

TEST_F(PhysicsTest, TemplatesStayOutOfTheWorldAndTheirCopiesComeIn) {
    register_physics_components(ComponentRegistry::instance());
    floor();
    GameObject& crate = scene.create_template("Crate");
    crate.transform().set_position({0, 1, 0});
    crate.add_component<BoxCollider>().set_size({2, 2, 2});
    crate.add_component<RigidBody>().set_mass(3.0f);
    RaycastHit hit;
    // If the template were in the world, its top at y = 2 would be hit before the floor.
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.game_object->name(), "Floor");

    GameObject& copy = scene.instantiate(crate, {0, 5, 0}, Quaternion::identity());
    // The copy can be found without a step. Its centre is at 5 and half its height is 1, so the
    // ray from y = 10 meets it after 4 m.
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.game_object, &copy);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_EQ(copy.get_component<RigidBody>()->mass(), 3.0f);
    step(100);
    EXPECT_NEAR(copy.transform().position().y, 1.0f, 0.03f);
    // Exactly where it was put: two seconds of gravity moved the copy and left the template alone.
    EXPECT_EQ(crate.transform().position(), Vector3(0, 1, 0));
}

TEST_F(PhysicsTest, ColliderSurfacesFaceOutAndBoundTheShape) {
    // Scale, rotation and an off-centre box together, so that applying them in the wrong order
    // changes the bounds checked at the end.
    GameObject& a = object("Box", {1, 2, 3});
    a.transform().set_rotation(Quaternion::euler(0, 90, 0));
    a.transform().set_local_scale({2, 1, 1});
    box(a, {1, 2, 3}, {0.5f, 0, 0});
    GameObject& b = object("Capsule", {-4, 1, 0});
    auto& cap = b.add_component<CapsuleCollider>();
    cap.set_direction(0);
    GameObject& c = object("Ball", {0, 5, 0});
    c.add_component<SphereCollider>().set_radius(0.7f);
    for (GameObject* o : {&a, &b, &c}) {
        SCOPED_TRACE(o->name());
        const Collider& col = *o->get_component<Collider>();
        std::vector<Vector3> tri;
        col.world_triangles(tri);
        ASSERT_FALSE(tri.empty());
        // Three consecutive points make one triangle, so a count that is not a multiple of three
        // would make the loop below read past the end.
        ASSERT_EQ(tri.size() % 3, 0u);
        Vector3 mn, mx;
        col.world_bounds(mn, mx);
        const Vector3 centre = (mn + mx) * 0.5f;
        for (size_t i = 0; i < tri.size(); i += 3) {
            // The order of the corners fixes which way this normal points. The three shapes are
            // convex and centred in their bounds, so an outward normal makes an angle of less than
            // 90° with the line from the centre to the triangle.
            const Vector3 n = Vector3::cross(tri[i + 1] - tri[i], tri[i + 2] - tri[i]);
            const Vector3 mid = (tri[i] + tri[i + 1] + tri[i + 2]) / 3.0f;
            ASSERT_GT(Vector3::dot(n, mid - centre), 0.0f) << "triangle " << i / 3;
        }
        // The closest point of a far point lies on the surface, inside the bounds.
        const Vector3 p = col.closest_point(centre + Vector3(10, 10, 10));
        EXPECT_LE(p.x, mx.x + 1e-4f);
        EXPECT_LE(p.y, mx.y + 1e-4f);
        // A point inside the collider is its own closest point and comes back unchanged.
        EXPECT_EQ(col.closest_point(centre), centre);
    }
    // Scaled 2 along its own x, turned 90° about y: x extent 3, z extent 2, centre moved 1 along -z.
    Vector3 mn, mx;
    // Own x is 1 × 2 = 2 m long and the turn lays it along z, while the 3 m of own z come to lie
    // along x. The centre offset of 0.5 is scaled to 1 m and points along -z, so the middle in z
    // is 3 - 1 = 2.
    a.get_component<Collider>()->world_bounds(mn, mx);
    EXPECT_NEAR(mx.x - mn.x, 3.0f, 1e-4f);
    EXPECT_NEAR(mx.z - mn.z, 2.0f, 1e-4f);
    EXPECT_NEAR((mn.z + mx.z) * 0.5f, 3.0f - 1.0f, 1e-4f);
    b.get_component<Collider>()->world_bounds(mn, mx);
    EXPECT_NEAR(mx.x - mn.x, 2.0f, 1e-4f);  // along x, end to end
}

// ---- bad input ----------------------------------------------------------------------------

TEST_F(PhysicsTest, NonFiniteValuesAreRefusedWithTheObjectPath) {
    GameObject& parent = object("Props", {0, 0, 0});
    GameObject& o = object("Can", {0, 5, 0}, &parent);
    auto& col = box(o, {1, 1, 1});
    RigidBody& rb = body(o, 2.0f);
    // A distinct value in each component, so a refused call that overwrote even one of them would
    // show at the end.
    rb.set_velocity({1, 2, 3});
    const float nan = std::nanf(""), inf = k_infinity;
    struct Case {
        const char* label;
        std::function<void()> call;
    } cases[] = {
        {"velocity", [&] { rb.set_velocity({nan, 0, 0}); }},
        {"angular velocity", [&] { rb.set_angular_velocity({0, inf, 0}); }},
        {"force", [&] { rb.add_force({0, 0, inf}); }},
        {"force at position", [&] { rb.add_force_at_position({1, 0, 0}, {nan, 0, 0}); }},
        {"torque", [&] { rb.add_torque({nan, 0, 0}); }},
        {"explosion", [&] { rb.add_explosion_force(nan, {0, 0, 0}, 5); }},
        {"explosion radius", [&] { rb.add_explosion_force(10, {0, 0, 0}, -1); }},
        {"move_position", [&] { rb.move_position({0, inf, 0}); }},
        {"set_position", [&] { rb.set_position({0, nan, 0}); }},
        {"mass", [&] { rb.set_mass(nan); }},
        {"zero mass", [&] { rb.set_mass(0); }},
        {"size", [&] { col.set_size({1, nan, 1}); }},
        {"negative size", [&] { col.set_size({1, -1, 1}); }},
        {"centre", [&] { col.set_center({inf, 0, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so the count of one belongs to this call alone: a refusal
        // must be logged once, not once per bad component or per layer of the code.
        LogCapture log;
        c.call();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::error);
        EXPECT_TRUE(log.contains("/Props/Can: ")) << log.text();
    }
    // After all the refused calls the values are those set at the beginning, so a refusal changes
    // nothing, not even in part.
    EXPECT_EQ(rb.velocity(), Vector3(1, 2, 3));
    EXPECT_EQ(rb.mass(), 2.0f);
    EXPECT_EQ(col.size(), Vector3(1, 1, 1));
    // A bad value could also have been kept aside for the next step, as a pending force or move.
    // Running a few steps would bring it out.
    step(5);
    EXPECT_TRUE(o.transform().position().is_finite());
    EXPECT_TRUE(rb.velocity().is_finite());
}

// Finite values that Bullet cannot make a body of (a mass whose inverse or
// inertia overflows a float, a shape thousands of kilometres across): each is
// refused with one message naming the object, and no body's state turns
// non-finite, neither the one given the value nor the ball resting on it.
TEST(PhysicsLimits, ValuesBulletCannotUseAreRefusedAndNoBodyGoesNonFinite) {
    struct Case {
        const char* label;
        std::function<void(GameObject& crate)> apply;
        const char* says;
    } cases[] = {
        {"mass 1e-38 kg", [](GameObject& o) { o.get_component<RigidBody>()->set_mass(1e-38f); },
         "/Props/Crate: RigidBody refused mass 1e-38 (1e-06 to 1e+06 kg)"},
        {"mass 3e38 kg", [](GameObject& o) { o.get_component<RigidBody>()->set_mass(3e38f); },
         "/Props/Crate: RigidBody refused mass 3e+38 (1e-06 to 1e+06 kg)"},
        {"a box 1e6 m long", [](GameObject& o) { o.get_component<BoxCollider>()->set_size({1e6f, 1, 1}); },
         "/Props/Crate: BoxCollider refused size (1e+06, 1, 1)"},
        {"a box scaled by 3e38", [](GameObject& o) { o.transform().set_local_scale({3e38f, 3e38f, 3e38f}); },
         "/Props/Crate: BoxCollider: at the scale (3e+38, 3e+38, 3e+38) it is"},
        {"a box in a group scaled by 1e4", [](GameObject& o) { o.transform().parent()->set_local_scale({1e4f, 1e4f, 1e4f}); },
         "/Props/Crate: BoxCollider: at the scale (10000, 10000, 10000) it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& ground = s.create_object("Floor");
        ground.transform().set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().set_size({40, 1, 40});
        GameObject& props = s.create_object("Props");
        GameObject& crate = s.create_object("Crate", &props);
        crate.transform().set_position({0, 0.5f, 0});
        crate.add_component<BoxCollider>().set_size({20, 1, 20});
        crate.add_component<RigidBody>().set_mass(2);
        GameObject& ball = s.create_object("Ball");
        ball.transform().set_position({0, 1.5f, 0});
        ball.add_component<SphereCollider>().set_radius(0.5f);
        ball.add_component<RigidBody>();
        for (int i = 0; i < 5; ++i) s.frame(0.02f);
        LogCapture log;
        c.apply(crate);
        for (int i = 0; i < 50; ++i) s.frame(0.02f);
        EXPECT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.says)) << log.text();
        expect_finite_bodies(s);
    }
}

// At either end of the mass range a body still rests on the floor and hangs
// on its hinge: the solver keeps its contacts and joints.
TEST(PhysicsLimits, BodiesAtTheEndsOfTheMassRangeRestAndHang) {
    for (const float mass : {k_min_mass, k_max_mass}) {
        SCOPED_TRACE(mass);
        Scene s;
        PhysicsWorld::of(s);
        GameObject& ground = s.create_object("Floor");
        ground.transform().set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().set_size({40, 1, 40});
        GameObject& crate = s.create_object("Crate");
        crate.transform().set_position({0, 0.5f, 0});
        // Left at its default size, a cube of 1 m, so the crate starts exactly on the floor and
        // must stay at 0.5.
        crate.add_component<BoxCollider>();
        crate.add_component<RigidBody>().set_mass(mass);
        GameObject& door = s.create_object("Door");
        door.transform().set_position({5, 2, 0});
        door.add_component<BoxCollider>().set_size({1, 2, 0.1f});
        door.add_component<RigidBody>().set_mass(mass);
        // The door's centre is at (5, 2, 0), so this corner is at (4.5, 3, 0), the point checked
        // below. No axis is set, so the hinge keeps its default, x.
        door.add_component<HingeJoint>().set_anchor({-0.5f, 1, 0});  // its top left corner, about x
        for (int i = 0; i < 100; ++i) s.frame(0.02f);
        EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
        EXPECT_LT(Vector3::distance(door.transform().transform_point({-0.5f, 1, 0}), {4.5f, 3, 0}), 0.02f);
    }
}

// The same values in a level file: the level loads, each is said once with
// its file, line, object, component and field, and Bullet gets what it can take.
TEST(PhysicsLimits, LevelValuesBulletCannotUseAreSaidWhereTheyAre) {
    register_physics_components(ComponentRegistry::instance());
    Scene s;
    LogCapture log;
    const LoadResult r = load_level_text(s, R"({"objects": [
      {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
      {"name": "Feather", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider"},
        {"type": "RigidBody", "mass": 1e-38}]},
      {"name": "Anvil", "position": [2, 1, 0], "components": [
        {"type": "BoxCollider"},
        {"type": "RigidBody", "mass": 3e38}]},
      {"name": "Giant", "position": [4, 1, 0], "scale": [3e38, 3e38, 3e38], "components": [
        {"type": "BoxCollider"},
        {"type": "RigidBody"}]},
      {"name": "Ball", "position": [0, 3, 0], "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]}
    ]})", "props.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "props.json:5: /Feather: RigidBody.mass: is 1e-38 kg; it takes 1e-06 to 1e+06 kg, so it is clamped to 1e-06 kg",
                              "props.json:8: /Anvil: RigidBody.mass: is 3e+38 kg; it takes 1e-06 to 1e+06 kg, so it is clamped to 1e+06 kg",
                              "props.json:10: /Giant: BoxCollider: at the scale (3e+38, 3e+38, 3e+38) it is 3e+38 m across, above the "
                              "100000 m a collider may be; it stays out of the world",
                          }));
    for (int i = 0; i < 50; ++i) s.frame(0.02f);
    EXPECT_EQ(log.lines.size(), 0u) << "said once, at load: " << log.text();
    expect_finite_bodies(s);
    EXPECT_NEAR(s.find_by_path("/Feather")->get_component<RigidBody>()->simulated_mass(), k_min_mass, 1e-12f);
    EXPECT_LT(s.find_by_path("/Ball")->transform().position().y, 1.6f) << "it landed on the feather";
}

// With the body check on (it is in the sanitizer build), a body whose state
// turns non-finite in Bullet is said once, by its object's path, and put back
// where it was, at rest; the others carry on.
TEST_F(PhysicsTest, TheBodyCheckPutsBackABodyThatWentNonFiniteAndSaysSoOnce) {
    floor();
    GameObject& props = object("Props", {0, 0, 0});
    GameObject& crate = object("Crate", {0, 0.5f, 0}, &props);
    box(crate, {1, 1, 1});
    RigidBody& rb = body(crate);
    GameObject& ball_object = ball("Ball", {3, 2, 0});
    world.set_checks_bodies(true);
    step(10);
    const Vector3 rest = crate.transform().position();
    const float ball_y = ball_object.transform().position().y;
    LogCapture log;
    rb.bullet_body()->setLinearVelocity(btVector3(std::nanf(""), 0, 0));
    step();
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("/Props/Crate: RigidBody: came out of the physics step")) << log.text();
    EXPECT_EQ(crate.transform().position(), rest);
    EXPECT_EQ(rb.velocity(), Vector3::zero());
    rb.bullet_body()->setAngularVelocity(btVector3(0, k_infinity, 0));
    step(10);
    EXPECT_EQ(log.lines.size(), 1u) << "said once: " << log.text();
    expect_finite_bodies(scene);
    EXPECT_LT(ball_object.transform().position().y, ball_y - 0.3f) << "the ball fell on";
}

// Writes one float field by name, as the level loader does before an object wakes.
struct SetFloatField final : Reflector {
    // Only the pointer is kept, so the text must outlive this object.
    const char* name;
    float value;
    SetFloatField(const char* n, float v) : name(n), value(v) {}
    void visit(const char* n, void* v, const FieldType& t, FieldRole) override {
        // A record is entered with the same visitor, so a name inside a nested record is found
        // too, such as the friction in a collider's material. The value is written directly into
        // the field, past the setters that would refuse it. All float fields with this name are
        // set, not just the first.
        if (t.kind == FieldKind::record) t.reflect_record(v, *this);
        else if (t.kind == FieldKind::float32 && std::strcmp(n, name) == 0) *static_cast<float*>(v) = value;
    }
};

TEST_F(PhysicsTest, NonFiniteLevelValuesAreReplacedWithOneMessage) {
    struct Case {
        const char* field;
        std::function<Component&(GameObject&)> add;
        const char* message;
    } cases[] = {
        {"mass", [](GameObject& o) -> Component& { return o.add_component<RigidBody>(); }, "/Loaded: RigidBody.mass is nan; using 1"},
        {"drag", [](GameObject& o) -> Component& { return o.add_component<RigidBody>(); }, "/Loaded: RigidBody.drag is -inf; using 0"},
        {"step_offset", [](GameObject& o) -> Component& { return o.add_component<CharacterController>(); }, "/Loaded: CharacterController.step_offset is nan"},
        {"radius", [](GameObject& o) -> Component& { return o.add_component<SphereCollider>(); }, "/Loaded: SphereCollider has radius nan"},
        {"friction", [](GameObject& o) -> Component& { return o.add_component<BoxCollider>(); }, "/Loaded: BoxCollider.material has friction nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        GameObject& o = object("Loaded", {0, 2, 0});
        // The object is switched off before the component is added, so the component has not woken
        // when the bad value is written. Switching it on again is what makes it check its fields,
        // as it would after loading.
        o.set_active(false);
        Component& comp = c.add(o);
        // The value follows from the expected message: negative infinity if it mentions -inf,
        // otherwise not a number. A new row therefore needs no field of its own for the value.
        SetFloatField set(c.field, std::string(c.message).find("-inf") != std::string::npos ? -k_infinity : std::nanf(""));
        comp.reflect(set);
        LogCapture log;
        o.set_active(true);
        // The capture covers both the waking and a step, so a value reported at one and again at
        // the other would fail the count of one.
        step();
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        scene.destroy(o);
        step();
    }
}

// ---- determinism --------------------------------------------------------------------------

// Every body's pose and velocity, bit for bit, after `steps` steps of a pile.
std::vector<float> run_pile(int steps) {
    // Each run has a scene and a world of its own, so nothing is carried over from one run to the
    // next.
    Scene scene;
    auto& w = PhysicsWorld::of(scene);
    (void)w;
    GameObject& ground = scene.create_object("Floor");
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>().set_size({20, 1, 20});
    std::vector<RigidBody*> bodies;
    // All inputs come from i, with no clock and no random numbers. The bodies start 0.9 m apart in
    // height, from 1 m up to 27.1 m, turned and shifted so that they tumble onto each other. The
    // remainders by 3, 4 and 5 mix shapes, masses of 1 to 4 kg and the sideways push, so few
    // bodies are alike.
    for (int i = 0; i < 30; ++i) {
        GameObject& o = scene.create_object("Body");
        o.transform().set_position({0.3f * static_cast<float>(i % 3), 1.0f + 0.9f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)});
        o.transform().set_rotation(Quaternion::euler(10.0f * static_cast<float>(i), 7.0f * static_cast<float>(i), 0));
        switch (i % 3) {
            case 0: o.add_component<BoxCollider>().set_size({0.8f, 0.5f, 0.6f}); break;
            case 1: o.add_component<SphereCollider>().set_radius(0.35f); break;
            default: o.add_component<CapsuleCollider>().set_height(1.0f); break;
        }
        auto& rb = o.add_component<RigidBody>();
        rb.set_mass(1.0f + static_cast<float>(i % 4));
        if (i % 5 == 0) rb.add_force({3, 0, -2}, ForceMode::impulse);
        bodies.push_back(&rb);
    }
    for (int i = 0; i < steps; ++i) scene.frame(0.02f);
    // Ten numbers for each body, in the order of creation: position, rotation, velocity. The order
    // is fixed by the bodies vector, so the same index means the same quantity in both runs.
    std::vector<float> state;
    for (RigidBody* rb : bodies) {
        const Vector3 p = rb->transform().position(), v = rb->velocity();
        const Quaternion q = rb->transform().rotation();
        state.insert(state.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z});
    }
    return state;
}

TEST(PhysicsDeterminism, SameInputsGiveBitIdenticalStateAfter1000Steps) {
    const std::vector<float> a = run_pile(1000);
    const std::vector<float> b = run_pile(1000);
    ASSERT_EQ(a.size(), b.size());
    // The bytes are compared because a pile magnifies the smallest difference: one bit in an early
    // contact would have grown large after 20 s of simulated time.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The pile really moved and settled.
    EXPECT_LT(a[1], 10.0f);
}

// ---- batched sweeps ----------------------------------------------------------------

// Moves of one batch against a box (top face at y 0), a ball, a trigger and a
// box on layer 8; the same answers whether the batch shares its colliders or,
// crowded by many more, looks each move up on its own.
TEST_F(PhysicsTest, BatchedSweepsFindTheFirstSolidSurfaceOfEachMove) {
    static_box("Box", {0, -0.5f, 0}, {2, 1, 2});
    object("Ball", {4, 0, 0}).add_component<SphereCollider>().set_radius(0.5f);
    static_box("Trigger", {-4, 0, 0}, {1, 1, 1}).get_component<BoxCollider>()->set_trigger(true);
    static_box("Layer8", {0, -0.5f, 4}, {2, 1, 2}, 8);
    // One move, given for a point. normal has two uses: it is the surface normal expected at the
    // hit, and the direction in which check() shifts the move for a sphere. A row that hits
    // nothing can still have one, as in the move that starts 1 mm above the box.
    struct Move {
        const char* label;
        Vector3 from, to;
        const char* hits;  // nullptr: nothing
        Vector3 point, normal;
    };
    const float nan = std::nanf("");
    // All rows go into the same call, so one bad or motionless move must not disturb the answers
    // of its neighbours. Moving out from inside a collider is no hit, and neither is a trigger.
    // The last row hits nothing but stretches the bounds of the whole batch over 40 m.
    const Move moves[] = {
        {"down onto the box", {0.3f, 1, 0.2f}, {0.3f, -1, 0.2f}, "Box", {0.3f, 0, 0.2f}, {0, 1, 0}},
        {"from 5 mm above it", {-0.5f, 0.005f, 0}, {-0.5f, -0.05f, 0}, "Box", {-0.5f, 0, 0}, {0, 1, 0}},
        {"sideways into its face", {-2, -0.5f, 0}, {0, -0.5f, 0}, "Box", {-1, -0.5f, 0}, {-1, 0, 0}},
        {"away from it, 1 mm off", {0, 0.001f, 0}, {0, 0.5f, 0}, nullptr, {}, {0, 1, 0}},
        {"out from inside it", {0, -0.5f, 0}, {0, -3, 0}, nullptr, {}, {}},
        {"onto the ball", {4, 2, 0}, {4, 0, 0}, "Ball", {4, 0.5f, 0}, {0, 1, 0}},
        {"through the trigger", {-4, 2, 0}, {-4, -2, 0}, nullptr, {}, {}},
        {"onto the layer 8 box", {0, 1, 4}, {0, -1, 4}, "Layer8", {0, 0, 4}, {0, 1, 0}},
        {"standing still on the box", {0, 0.001f, 0}, {0, 0.001f, 0}, nullptr, {}, {}},
        {"not a number", {nan, 1, 0}, {0, -1, 0}, nullptr, {}, {}},
        {"far from everything", {-20, 5, 20}, {20, 5, 20.1f}, nullptr, {}, {}},
    };
    constexpr size_t n = std::size(moves);
    // Runs the whole table for one radius and mask. An ASSERT in here leaves only this lambda, so
    // the later calls still run.
    auto check = [&](const char* how, float radius, uint32_t mask) {
        // A sphere's move is the point's, shifted off the surface by its radius.
        std::vector<Vector3> from, to;
        // Take the first row with a radius of 0.1: the centre goes from 1.1 to -0.9 and touches at
        // 0.1, halfway, just as the point touches at 0 on its way from 1 to -1. The expected
        // points therefore hold for both radii.
        for (const Move& m : moves) {
            from.push_back(m.from + m.normal * radius);
            to.push_back(m.to + m.normal * radius);
        }
        // One slot for each move: the answer for move i is in hits[i], and a null collider there
        // means that it met nothing.
        std::vector<SweepHit> hits(n);
        const int count = world.sweep_batch(from, to, radius, hits, mask);
        int expected = 0;
        for (size_t i = 0; i < n; ++i) {
            const Move& m = moves[i];
            // A row counts as a hit only if the mask includes its target's layer, 8 for Layer8 and
            // 0 for the others. The test for a null name comes first, since strcmp may not be
            // given one.
            const bool want = m.hits && (mask & layer_bit(std::strcmp(m.hits, "Layer8") == 0 ? 8 : 0));
            SCOPED_TRACE(std::string(how) + ", radius " + std::to_string(radius) + ": " + m.label);
            expected += want;
            ASSERT_EQ(hits[i].collider != nullptr, want);
            if (!want) continue;
            EXPECT_EQ(hits[i].collider->game_object().name(), m.hits);
            // A sphere is allowed 5 mm and a point 1 mm.
            EXPECT_LT((hits[i].point - m.point).magnitude(), radius > 0 ? 5e-3f : 1e-3f) << hits[i].point;
            EXPECT_LT((hits[i].normal - m.normal).magnitude(), 1e-3f) << hits[i].normal;
            // Where the point, or the sphere's centre, is when it touches.
            const Vector3 at = Vector3::lerp(from[i], to[i], hits[i].fraction);
            // The distance of the centre from the surface, taken along the normal, must equal the
            // radius; for a point it is 0. This ties the reported fraction to the reported point,
            // so that a correct point with a wrong fraction fails.
            EXPECT_NEAR(Vector3::dot(at - m.point, m.normal), radius, 5e-3f);
        }
        // The returned count must agree with the slots that were filled.
        EXPECT_EQ(count, expected);
    };
    for (float radius : {0.0f, 0.1f}) {
        check("shared", radius, k_default_raycast_layers);
        // Without layer 8 in the mask the move onto Layer8 goes through, and the others answer as
        // before.
        check("shared", radius, k_default_raycast_layers & ~layer_bit(8));
    }
    // Enough posts inside the batch's bounds that each move asks on its own.
    for (int i = 0; i < 30; ++i) static_box("Post", {-14.5f + i, 4, 15}, {0.2f, 0.2f, 0.2f});
    // The posts stand at y = 4, z = 15, inside the batch's bounds but in the way of none of its
    // moves, so the table applies unchanged. A difference between these calls and the earlier ones
    // means that the two ways of looking up colliders disagree.
    for (float radius : {0.0f, 0.1f}) check("one by one", radius, k_default_raycast_layers);
}

}  // namespace
}  // namespace warren::test
