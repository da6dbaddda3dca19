/*
 * Runs NavCrowd directly on a baked mesh, without a scene, and judges it by positions, velocities
 * and search counts. The mesh is baked once for the suite and shared, while each test makes its
 * own crowd, so agents and statistics do not carry over. The usual course is to add agents, set
 * destinations and call update with a fixed step, checking during the run or after it. Setting a
 * destination only asks for a path; the searches are done in update, under a budget.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/nav_crowd.h"
#include "tests/engine/nav/nav_test_level.h"

namespace warren {
namespace {

constexpr float k_dt = 1.0f / 60.0f;

class NavCrowdTest : public ::testing::Test {
protected:
    // Baking once keeps the suite quick. The tests must leave the mesh as it is, because the later
    // ones use it too.
    static void SetUpTestSuite() {
        mesh_ = new NavMesh();
        ASSERT_TRUE(mesh_->bake(test::small_level(), NavBakeSettings{}));
    }
    static void TearDownTestSuite() {
        // The crowds refer to this mesh, but they are locals of the tests and are gone by the time
        // the suite is torn down.
        delete mesh_;
        mesh_ = nullptr;
    }
    static NavMesh* mesh_;

    bool on_mesh(const Vector3& p) const { return mesh_->locate(p, 0.01f, 0.1f).valid(); }
};
NavMesh* NavCrowdTest::mesh_ = nullptr;

// Leaves out height, so a small difference between the mesh surface and a target given at y = 0
// does not count as distance.
float xz_distance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_F(NavCrowdTest, ReachesAMovingTargetWithoutSearchingEveryFrame) {
    NavCrowd crowd(*mesh_);
    const NavAgentId id = crowd.add({-3, 0, -12});
    // The target walks north, then east through the gap in the wall, and stops.
    const Vector3 waypoints[] = {{-8, 0, -6}, {-8, 0, 2.8f}, {3, 0, 2.8f}};
    Vector3 target = waypoints[0];
    size_t leg = 1;
    // The target needs 19.8 m / 1.5 m/s = 13.2 s, or about 792 frames. The rest of the 960 let the
    // agent arrive and come to a stop.
    const int frames = 60 * 16;
    for (int f = 0; f < frames; ++f) {
        if (leg < 3) {
            target = Vector3::move_towards(target, waypoints[leg], 1.5f * k_dt);
            // The equality works because move_towards ends exactly on its goal instead of stepping
            // past it. After the last waypoint leg is 3 and the target rests.
            if (target == waypoints[leg]) ++leg;
        }
        ASSERT_TRUE(crowd.set_destination(id, target));
        crowd.update(k_dt);
        ASSERT_TRUE(on_mesh(crowd.position(id))) << "frame " << f << " at " << crowd.position(id);
        EXPECT_LE(crowd.velocity(id).magnitude(), crowd.params(id).speed + 1e-3f);
    }
    EXPECT_LT(xz_distance(crowd.position(id), target), 0.1f);
    EXPECT_LT(crowd.velocity(id).magnitude(), 0.05f) << "stopped at the destination";
    EXPECT_TRUE(crowd.has_path(id));
    EXPECT_EQ(crowd.path_status(id), NavPathStatus::complete);
    EXPECT_LT(crowd.remaining_distance(id), 0.1f);
    EXPECT_LE(crowd.stats().total_full_searches, 40u) << "paths are mended, not searched anew each frame";
}

TEST_F(NavCrowdTest, HeadOnAgentsPassTheLessImportantGivingWay) {
    struct Case {
        int priority_a, priority_b;
        bool a_gives_way, b_gives_way;
    };
    // The lower number is the more important agent: with 10 against 60 the first holds its line
    // and the second swerves. With equal numbers both must swerve.
    const Case cases[] = {{10, 60, false, true}, {60, 10, true, false}, {50, 50, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "priorities " << c.priority_a << " / " << c.priority_b);
        NavCrowd crowd(*mesh_);
        NavAgentParams pa, pb;
        pa.avoidance_priority = c.priority_a;
        pb.avoidance_priority = c.priority_b;
        // Both start at x = -5 and swap places along z, so any change in x is a swerve. Covering
        // 12 m in 480 updates takes an average of about 1.5 m/s.
        const Vector3 a0{-5, 0, -12}, b0{-5, 0, 0};
        const NavAgentId a = crowd.add(a0, pa, Vector3::forward());
        const NavAgentId b = crowd.add(b0, pb, Vector3::back());
        crowd.set_destination(a, b0);
        crowd.set_destination(b, a0);
        float min_gap = 1e9f, swerve_a = 0, swerve_b = 0;
        for (int f = 0; f < 60 * 8; ++f) {
            crowd.update(k_dt);
            // Sampled after every update, as the closest moment lasts only a few frames and the
            // end positions would not show it.
            min_gap = std::min(min_gap, xz_distance(crowd.position(a), crowd.position(b)));
            swerve_a = std::max(swerve_a, std::fabs(crowd.position(a).x - a0.x));
            swerve_b = std::max(swerve_b, std::fabs(crowd.position(b).x - b0.x));
        }
        EXPECT_GE(min_gap, 0.7f) << "they pass, not through each other";
        EXPECT_LT(xz_distance(crowd.position(a), b0), 0.1f);
        EXPECT_LT(xz_distance(crowd.position(b), a0), 0.1f);
        // An agent that gives way must leave its line by more than 0.2 m, and one that holds it
        // must stay within 0.05 m. The range between fails either way, so a half-hearted swerve is
        // not accepted.
        if (c.a_gives_way) EXPECT_GT(swerve_a, 0.2f);
        else EXPECT_LT(swerve_a, 0.05f);
        if (c.b_gives_way) EXPECT_GT(swerve_b, 0.2f);
        else EXPECT_LT(swerve_b, 0.05f);
    }
}

TEST_F(NavCrowdTest, ACrowdSpreadsAroundOneDestination) {
    NavCrowdSettings settings;
    settings.max_searches_per_update = 4;
    NavCrowd crowd(*mesh_, settings);
    std::vector<NavAgentId> ids;
    // Four rows of five, 1.1 m apart: i = 7 is column 2, row 1, at x = -11.8, z = -12.9.
    for (int i = 0; i < 20; ++i) ids.push_back(crowd.add({-14.0f + (i % 5) * 1.1f, 0, -14.0f + (i / 5) * 1.1f}));
    const Vector3 goal{-5, 0, 4};
    for (int f = 0; f < 60 * 12; ++f) {
        // Asking again for the same goal must be cheap: 20 agents over 720 updates make 14,400
        // calls, while the total allowed below is 60 searches, three per agent.
        for (NavAgentId id : ids) crowd.set_destination(id, goal);
        crowd.update(k_dt);
        ASSERT_LE(crowd.stats().full_searches, 4u);
    }
    EXPECT_LE(crowd.stats().total_full_searches, 60u);
    float min_gap = 1e9f, max_from_goal = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const Vector3 p = crowd.position(ids[i]);
        EXPECT_TRUE(on_mesh(p)) << p;
        max_from_goal = std::max(max_from_goal, xz_distance(p, goal));
        // Starting j at i + 1 takes each pair once and never measures an agent against itself.
        for (size_t j = i + 1; j < ids.size(); ++j) min_gap = std::min(min_gap, xz_distance(p, crowd.position(ids[j])));
    }
    EXPECT_GE(min_gap, 0.6f) << "not stacked into one point";
    EXPECT_LT(max_from_goal, 4.5f) << "all gathered round the destination";
}

TEST_F(NavCrowdTest, FullSearchesKeepToTheBudget) {
    NavCrowdSettings settings;
    settings.max_searches_per_update = 4;
    NavCrowd crowd(*mesh_, settings);
    std::vector<NavAgentId> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(crowd.add({-13.0f + (i % 10) * 1.0f, 0, -13.0f + (i / 10) * 1.0f}));
    for (NavAgentId id : ids) crowd.set_destination(id, {8, 0, -12});
    crowd.update(k_dt);
    // Forty requests against a budget of 4: the first update serves 4 and leaves 36 waiting.
    EXPECT_EQ(crowd.stats().full_searches, 4u);
    EXPECT_EQ(crowd.stats().queued, 36u);
    EXPECT_TRUE(crowd.path_pending(ids.back()));
    // Infinity marks a distance not yet known, so a waiting agent cannot be mistaken for one that
    // has arrived at 0.
    EXPECT_TRUE(std::isinf(crowd.remaining_distance(ids.back())));
    // With the update above this makes 10, and 10 x 4 = 40 searches, just enough for one per
    // agent.
    for (int f = 0; f < 9; ++f) crowd.update(k_dt);
    for (NavAgentId id : ids) {
        EXPECT_TRUE(crowd.has_path(id));
        EXPECT_FALSE(crowd.path_pending(id));
    }
    EXPECT_EQ(crowd.stats().total_full_searches, 40u);
}

TEST_F(NavCrowdTest, UnreachableDestinationStopsAtTheNearestPoint) {
    NavCrowd crowd(*mesh_);
    const NavAgentId id = crowd.add({-5, 0, 10});
    for (int f = 0; f < 60 * 6; ++f) {
        crowd.set_destination(id, {-9, 2, 9});  // the mesa top
        crowd.update(k_dt);
    }
    // A partial path still counts as a path: the agent walks to its end and reports hardly any
    // distance left there, so only the status tells that the goal was not reached.
    EXPECT_EQ(crowd.path_status(id), NavPathStatus::partial);
    EXPECT_TRUE(crowd.has_path(id));
    EXPECT_LT(crowd.velocity(id).magnitude(), 0.05f);
    // The mesa's side lies at z = 8 and the agent's radius keeps it 0.4 m off, which gives 7.6.
    EXPECT_NEAR(crowd.position(id).z, 7.6f, 0.25f);
    EXPECT_NEAR(crowd.position(id).y, 0.0f, 0.05f);
    EXPECT_LT(crowd.remaining_distance(id), 0.1f);
    EXPECT_LE(crowd.stats().total_full_searches, 3u) << "an unreachable end is not searched again and again";
}

TEST_F(NavCrowdTest, RemovedAgentStaysGone) {
    NavCrowd crowd(*mesh_);
    const NavAgentId a = crowd.add({-5, 0, -5});
    const NavAgentId b = crowd.add({-3, 0, -5});
    crowd.set_destination(a, {-5, 0, 5});
    crowd.set_destination(b, {-3, 0, 5});
    for (int f = 0; f < 30; ++f) crowd.update(k_dt);
    ASSERT_TRUE(crowd.remove(a));
    EXPECT_FALSE(crowd.remove(a));
    EXPECT_FALSE(crowd.valid(a));
    EXPECT_FALSE(crowd.set_destination(a, {0, 0, 0}));
    EXPECT_EQ(crowd.size(), 1u);
    // The slot is reused, the old id still names nothing.
    const NavAgentId c = crowd.add({-7, 0, -5});
    // Sharing the slot is what makes the next check count: an id compared by slot alone would now
    // name the new agent.
    EXPECT_EQ(c.slot, a.slot);
    EXPECT_FALSE(crowd.valid(a));
    const Vector3 before = crowd.position(b);
    for (int f = 0; f < 30; ++f) crowd.update(k_dt);
    // Half a second of walking after the removal and the reuse of the slot, to show that neither
    // disturbed the remaining agent.
    EXPECT_GT(crowd.position(b).z, before.z + 0.5f) << "the others go on";
    EXPECT_EQ(crowd.position(c), Vector3(-7, 0, -5)) << "no destination, no move";
}

TEST_F(NavCrowdTest, BadValuesAreRefused) {
    NavCrowd crowd(*mesh_);
    const NavAgentId id = crowd.add({-5, 0, -5});
    EXPECT_FALSE(crowd.set_destination(id, {std::nanf(""), 0, 0}));
    EXPECT_FALSE(crowd.has_path(id));
    crowd.update(std::nanf(""));
    crowd.update(-1.0f);
    // Also catches a NaN that got into the position, since NaN compares unequal to everything.
    EXPECT_EQ(crowd.position(id), Vector3(-5, 0, -5));
    // Off the mesh (and an empty mesh): the agent stays put.
    NavMesh empty;
    NavCrowd none(empty);
    const NavAgentId lost = none.add({1, 2, 3});
    // An agent that finds no mesh is still added and keeps its id and position; on_mesh is how a
    // caller learns of it.
    EXPECT_FALSE(none.on_mesh(lost));
    none.set_destination(lost, {5, 0, 5});
    none.update(k_dt);
    EXPECT_EQ(none.position(lost), Vector3(1, 2, 3));
    EXPECT_FALSE(none.has_path(lost));
}

}  // namespace
}  // namespace warren
