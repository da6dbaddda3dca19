#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/nav/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/scene/scene.h"
#include "tests/engine/nav/nav_test_level.h"

namespace warren {
namespace {

class NavMeshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mesh_ = new NavMesh();
        // The callback can fill progress_ without capturing anything because the member is static.
        // The values are kept for the progress test, which does no bake of its own.
        ASSERT_TRUE(mesh_->bake(test::small_level(), NavBakeSettings{}, [](float f, std::string_view) {
            progress_.push_back(f);
        }));
    }
    static void TearDownTestSuite() {
        delete mesh_;
        mesh_ = nullptr;
    }
    static NavMesh* mesh_;
    static std::vector<float> progress_;
};
NavMesh* NavMeshTest::mesh_ = nullptr;
std::vector<float> NavMeshTest::progress_;

float xz_distance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Horizontal distance from a rectangle of the mesh to an axis-aligned box footprint.
float poly_to_box(const NavPoly& p, float x0, float z0, float x1, float z1) {
    // At most one of the two differences is positive, and overlap gives 0. A rectangle over x 1..3
    // and a box over x 4..10 give max(0, 4 - 3, 1 - 10) = 1.
    const float dx = std::max({0.0f, x0 - p.max_x, p.min_x - x1});
    const float dz = std::max({0.0f, z0 - p.max_z, p.min_z - z1});
    // Zero when the two overlap on both axes; for a diagonal gap of 0.3 by 0.4 it is the corner
    // distance, 0.5.
    return std::hypot(dx, dz);
}

TEST_F(NavMeshTest, FloorKeepsClearOfWallsDropsAndLowCeilings) {
    ASSERT_FALSE(mesh_->empty());
    // One millimetre less than the radius, so that float rounding at an edge does not fail the
    // test.
    const float r = NavBakeSettings{}.agent_radius - 1e-3f;
    struct Footprint { const char* what; float x0, z0, x1, z1; };
    // The step is not listed, because it is climbable and the floor may run right up to it.
    const Footprint blocked[] = {
        {"wall south", -0.15f, -15, 0.15f, 2}, {"wall north", -0.15f, 3.6f, 0.15f, 15},
        {"plateau", 4, 6, 10, 12},             {"mesa", -12, 8, -8, 12},
        {"under the table", -10, -10, -6, -6},
    };
    for (const NavPoly& p : mesh_->polys()) {
        // These outer limits hold at every height, so they come before the floor-only filter
        // below.
        EXPECT_GE(p.min_x, -15 + r);
        EXPECT_LE(p.max_x, 15 - r);
        EXPECT_GE(p.min_z, -15 + r);
        EXPECT_LE(p.max_z, 15 - r);
        // Without this the mesa's top would be measured against the mesa's own footprint, giving
        // distance 0 and a failure. Ramp, plateau, step and table top are passed over too.
        if (p.max_y > 0.05f) continue;  // only the floor itself
        for (const Footprint& f : blocked)
            EXPECT_GE(poly_to_box(p, f.x0, f.z0, f.x1, f.z1), r) << f.what << " at " << p.centre();
    }
    EXPECT_FALSE(mesh_->locate({-8, 0, -8}, 0.1f, 0.5f).valid()) << "no headroom under the table";
    const NavLocation top = mesh_->locate({-8, 1.2f, -8}, 0.1f, 0.5f);
    ASSERT_TRUE(top.valid()) << "the table top is walkable";
    EXPECT_NEAR(top.point.y, 1.2f, 0.01f);
    // Halfway up the ramp: z runs from 1 to 6 while y rises to 1.5, so z = 3.5 gives 2.5 / 5 x 1.5
    // = 0.75.
    const NavLocation ramp = mesh_->locate({7, 0.75f, 3.5f}, 0.1f, 0.5f);
    ASSERT_TRUE(ramp.valid());
    EXPECT_NEAR(ramp.point.y, 0.75f, 0.1f) << "heights follow the ramp";
}

TEST_F(NavMeshTest, IslandsAndCheckWarnings) {
    // The floor with the step, ramp and plateau; the mesa top; the table top.
    ASSERT_EQ(mesh_->island_count(), 3u);
    EXPECT_GT(mesh_->islands()[0].area, 500.0f);
    // Mesa and table top are both 4 x 4 m and lose 0.4 m on each side, leaving 3.2 x 3.2 = 10.24
    // m². Being equal in size, either may come second.
    EXPECT_NEAR(mesh_->islands()[1].area, 3.2f * 3.2f, 1.0f);
    const auto warnings = mesh_->check_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("3 islands"), std::string::npos) << warnings[0];
}

TEST_F(NavMeshTest, ProgressRisesToOne) {
    // Also guards the call to back() below, which needs a list that is not empty.
    ASSERT_GE(progress_.size(), 3u);
    for (size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i], progress_[i - 1]);
    EXPECT_EQ(progress_.back(), 1.0f);
}

struct PathCase {
    const char* name;
    Vector3 start, end;
    NavPathStatus status;
    // Bounds on the path's length in metres. A minimum above the straight distance proves a
    // detour; a tight maximum proves there is no needless one.
    float min_length, max_length;
};

TEST_F(NavMeshTest, PathsBetweenPairs) {
    // The way through the gap is 10 m in a straight line, but must pass the wall's end at z = 2 +
    // 0.4, which makes it between 13 and 14 m. Far off the level, the path runs from z = -5 to the
    // floor's usable edge at -14.6, so 9.6 m.
    const PathCase cases[] = {
        {"open floor", {-5, 0, -10}, {-5, 0, 0}, NavPathStatus::complete, 9.99f, 10.05f},
        {"through the gap in the wall", {-5, 0, -2}, {5, 0, -2}, NavPathStatus::complete, 13.2f, 14.2f},
        {"up a step", {2, 0, -6}, {6, 0.3f, -6}, NavPathStatus::complete, 3.99f, 4.3f},
        {"up the ramp, round the drop", {12, 0, 9}, {7, 1.5f, 9}, NavPathStatus::complete, 12.0f, 17.0f},
        {"down the ramp, not off the drop", {7, 1.5f, 9}, {12, 0, 9}, NavPathStatus::complete, 12.0f, 17.0f},
        {"same point", {-5, 0, -5}, {-5, 0, -5}, NavPathStatus::complete, 0.0f, 0.01f},
        {"start inside the wall", {-0.1f, 0, -5}, {-5, 0, -5}, NavPathStatus::complete, 4.3f, 4.7f},
        {"onto the mesa, too steep", {-5, 0, 10}, {-9, 2, 9}, NavPathStatus::partial, 4.7f, 6.0f},
        {"under the table", {-3, 0, -8}, {-7, 0, -8}, NavPathStatus::partial, 2.3f, 2.7f},
        {"far off the level", {-5, 0, -5}, {-5, 0, -100}, NavPathStatus::partial, 9.5f, 9.7f},
    };
    // One query serves all the cases, so anything a search leaves behind in it would show up in
    // the next one.
    NavQuery q(*mesh_);
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NavPath path = q.find_path(c.start, c.end);
        EXPECT_EQ(path.status, c.status);
        // Even a path from a point to itself has two corners, so callers can rely on a first and a
        // last one.
        ASSERT_GE(path.corners.size(), 2u);
        EXPECT_GE(path.length(), c.min_length);
        EXPECT_LE(path.length(), c.max_length);
        // Every corner lies on the mesh.
        for (const Vector3& p : path.corners) EXPECT_TRUE(mesh_->locate(p, 0.01f, 0.05f).valid()) << p;
        if (c.status == NavPathStatus::complete) {
            EXPECT_LT(xz_distance(path.corners.back(), c.end), 0.5f);
        }
        // The island test and the search must agree: reachable is true exactly where the path is
        // complete.
        EXPECT_EQ(mesh_->reachable(c.start, c.end), c.status == NavPathStatus::complete);
    }
}

TEST_F(NavMeshTest, UnreachableEndLeadsToNearestReachablePoint) {
    // The mesa top is its own island (its ramp is too steep): the path stops
    // on the floor at the mesa's foot nearest the destination.
    EXPECT_FALSE(mesh_->locate({-7.4f, 1.0f, 10}, 0.1f, 0.5f).valid()) << "the steep ramp is not walkable";
    const NavPath to_mesa = mesh_->find_path({-5, 0, 10}, {-9, 2, 9});
    ASSERT_EQ(to_mesa.status, NavPathStatus::partial);
    const Vector3 end = to_mesa.corners.back();
    EXPECT_NEAR(end.y, 0.0f, 0.05f);
    // From (-9, 9) the floor past the z = 8 side is 1.4 m away. The floor to the east begins only
    // beyond the steep ramp, at x = -6.8 + 0.4, which is 2.6 m away, so the path ends straight
    // below in z.
    EXPECT_NEAR(end.x, -9.0f, 0.25f);
    EXPECT_NEAR(end.z, 8.0f - 0.4f, 0.25f);
    // Under the table: the nearest floor outside its footprint.
    const NavPath under = mesh_->find_path({-3, 0, -8}, {-7, 0, -8});
    ASSERT_EQ(under.status, NavPathStatus::partial);
    // The table's edge is at x = -6, and 0.4 m of radius puts the nearest floor at -5.6.
    EXPECT_NEAR(under.corners.back().x, -5.6f, 0.25f);
    EXPECT_NEAR(under.corners.back().y, 0.0f, 0.05f);
}

TEST_F(NavMeshTest, MoveAlongSurfaceSlidesAlongTheEdge) {
    const NavLocation from = mesh_->locate({-2, 0, -5});
    ASSERT_TRUE(from.valid());
    // Straight into the wall: stops at the radius and slides along it.
    const NavLocation got = mesh_->move_along_surface(from, {3, 0, -4});
    EXPECT_NEAR(got.point.x, -0.15f - 0.4f, 0.2f);
    // Only the part of the move that goes into the wall is lost; the part along it arrives in full
    // at z = -4.
    EXPECT_NEAR(got.point.z, -4.0f, 0.01f);
    // The returned polygon and point must belong together, since the result can be the start of
    // the next move.
    EXPECT_TRUE(mesh_->contains_xz(got.poly, got.point.x, got.point.z));
    // Through the gap it passes.
    const NavLocation a = mesh_->locate({-1, 0, 2.8f});
    const NavLocation b = mesh_->move_along_surface(a, {1, 0, 2.8f});
    EXPECT_NEAR(b.point.x, 1.0f, 1e-4f);
}

TEST(NavBake, BadInputSaysWhereAndLeavesAnEmptyMesh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NavGeometry floor = test::open_floor(10);
    struct Case {
        const char* name;
        NavGeometry geometry;
        NavBakeSettings settings;
        const char* says;
    };
    NavBakeSettings zero_cell, nan_radius;
    zero_cell.cell_size = 0;
    nan_radius.agent_radius = nan;
    // Each copy is a valid floor spoiled in one way only, so the error can have just one cause.
    NavGeometry with_nan = floor, past_end = floor, ragged = floor, wrong_flags = floor, long_solid = floor;
    with_nan.vertices[5].y = nan;
    past_end.indices[7] = 999;
    ragged.indices.pop_back();
    wrong_flags.walkable.resize(2);
    // The floor is a single box of 12 triangles, so a solid of 40 runs past the end of the list.
    long_solid.solids[0].triangle_count = 40;
    const Case cases[] = {
        {"NaN vertex", with_nan, {}, "vertex 5"},
        {"index past the end", past_end, {}, "index 7"},
        {"ragged indices", ragged, {}, "whole triangles"},
        {"zero cell size", floor, zero_cell, "cell_size"},
        {"NaN radius", floor, nan_radius, "agent_radius"},
        {"flags for the wrong count", wrong_flags, {}, "walkable flags"},
        {"solid past the end", long_solid, {}, "solid 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a message from an earlier case cannot satisfy the check.
        LogCapture log;
        NavMesh mesh;
        EXPECT_FALSE(mesh.bake(c.geometry, c.settings));
        EXPECT_TRUE(mesh.empty());
        EXPECT_NE(mesh.error().find(c.says), std::string::npos) << mesh.error();
        EXPECT_TRUE(log.contains(c.says));
        // Queries on a mesh whose bake failed must answer with none or an invalid location, so
        // callers need no check of their own first.
        EXPECT_EQ(mesh.find_path({0, 0, 0}, {1, 0, 1}).status, NavPathStatus::none);
        EXPECT_FALSE(mesh.nearest({0, 0, 0}).valid());
    }
}

TEST(NavBake, WalkableFlagsSolidsAndShapes) {
    NavGeometry g = test::open_floor(12);
    g.add_box({-3, 0.5f, 0}, Quaternion::identity(), {0.8f, 0.5f, 0.8f});  // a crate: its top is too small to keep
    g.add_box({2, 1.0f, 0}, Quaternion::euler(0, 45, 0), {1.5f, 1.0f, 1.5f}, false);  // turned, never walked on
    g.add_sphere({0, 0, 3}, 0.5f);
    g.add_capsule({0, 0.5f, -3}, {0, 2.5f, -3}, 0.4f);
    NavMesh mesh;
    ASSERT_TRUE(mesh.bake(g, {}));
    // The tops of the crate, sphere and capsule are flagged walkable by default, yet none of them
    // may become an island.
    EXPECT_EQ(mesh.island_count(), 1u);
    EXPECT_TRUE(mesh.check_warnings().empty());
    struct Probe { const char* what; Vector3 at; bool walkable; };
    // The turned box's corner reaches 1.5 x √2 = 2.12 m along x. A probe at 1.7 is outside an
    // unturned box but inside this one, and 2.8 is clear of the corner plus the 0.4 m radius,
    // 2.52.
    const Probe probes[] = {
        {"open floor", {-3, 0, 4}, true},
        {"inside the crate", {-3, 0, 0}, false},
        {"on the turned box", {2, 2, 0}, false},
        {"the turned box's corner, beside its square footprint", {2 + 1.7f, 0, 0}, false},
        {"floor past that corner", {2 + 2.8f, 0, 0}, true},
        {"under the sphere", {0, 0, 3}, false},
        {"beside the sphere", {0, 0, 4.3f}, true},
        {"under the capsule", {0, 0, -3}, false},
    };
    for (const Probe& p : probes) EXPECT_EQ(mesh.locate(p.at, 0.05f, 0.3f).valid(), p.walkable) << p.what;

    // The floor flagged as not walkable: nothing is left to walk on.
    std::fill(g.walkable.begin(), g.walkable.begin() + 12, 0);
    // Finding nothing to walk on is not a failure: bake returns true, the earlier result is
    // replaced by an empty mesh, and only check_warnings speaks up.
    ASSERT_TRUE(mesh.bake(g, {}));
    EXPECT_TRUE(mesh.empty());
    const auto warnings = mesh.check_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("empty"), std::string::npos);

    NavMesh none;
    EXPECT_TRUE(none.bake(NavGeometry{}, {}));
    EXPECT_TRUE(none.empty());
}

// A flat ground wider than any room, or far from the origin, is one open floor:
// its cells are clipped and measured in the grid's own coordinates, where
// float rounding is as small as it is near the origin.
TEST(NavBake, WideAndDistantGroundsBakeAsOneFloor) {
    struct Case {
        const char* name;
        float size, x, z, cell;
    };
    const Case cases[] = {
        {"1200 m across", 1200, 0, 0, 1.0f},
        {"100 m across, 3 km out", 100, 3000, 3000, 0.2f},
        {"40 m across, 5 km out", 40, 5000, -5000, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavGeometry g;
        const float h = c.size / 2;
        // The slab is placed at its far position directly in the vertices, so the bake itself has
        // to cope with the large coordinates. Near 5000 neighbouring floats are about 0.0005 m
        // apart.
        test::box(g, {c.x - h, -0.2f, c.z - h}, {c.x + h, 0, c.z + h});
        NavBakeSettings s;
        s.cell_size = c.cell;
        NavMesh mesh;
        ASSERT_TRUE(mesh.bake(g, s));
        EXPECT_EQ(mesh.island_count(), 1u);
        // Seams caused by rounding would cut the flat floor into many rectangles, even where it
        // still counts as one island.
        EXPECT_LE(mesh.polys().size(), 4u);
        const float inner = c.size - 2 * c.cell;  // the edge cells are within the agent's radius
        // The slack is about one more ring of cells. For the 1200 m ground the expected area is
        // 1198² = 1,435,204 m², give or take 4800.
        EXPECT_NEAR(mesh.area(), inner * inner, 4 * c.size * c.cell);
        EXPECT_TRUE(mesh.locate({c.x, 0, c.z}, 0.1f, 0.5f).valid());
        // Corner to corner, 1 m in from the edges, so the two ends lie as far apart as the floor
        // allows.
        EXPECT_TRUE(mesh.reachable({c.x - h + 1, 0, c.z - h + 1}, {c.x + h - 1, 0, c.z + h - 1}));
    }
}

// Peak resident memory of the process, MB.
double peak_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes. The peak never falls, so a difference between two
    // readings shows only growth beyond the earlier peak.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A level too wide for its cell size is refused before its grid is made, with
// one message that says where the settings come from and what cell size fits.
TEST(NavBake, AGroundTooWideForItsCellsIsRefusedBeforeItsGridIsMade) {
    struct Case {
        const char* name;
        bool surface;
        const char* names;
    };
    const Case cases[] = {
        {"settings of a surface", true, "navigation bake: /Navigation: NavMeshSurface: the level spans 1630 x 1630 m"},
        {"default settings", false, "navigation bake: the default settings (the level has no NavMeshSurface)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& ground = scene.create_object("Ground");
        // The box is 1 m thick, so its centre at -0.5 puts the top at y = 0.
        ground.transform().set_position({0, -0.5f, 0});
        ground.add_component<BoxCollider>().set_size({1630, 1, 1630});
        // With a surface the message must name the object that holds the settings; without one it
        // must say that the defaults were used.
        if (c.surface) scene.create_object("Navigation").add_component<NavMeshSurface>();
        Navigation& nav = Navigation::of(scene);
        LogCapture log;
        // Read after the scene is built, so that only memory taken by the bake counts.
        const double before = peak_mb();
        EXPECT_FALSE(nav.bake());
        // At 0.2 m a cell, 1630 m is 8150 cells a side, about 66 million in all. Staying under 100
        // MB shows that the refusal comes before the grid is allocated.
        EXPECT_LT(peak_mb() - before, 100.0) << "a grid of 66 million cells takes gigabytes";
        const std::string& error = nav.mesh().error();
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
        EXPECT_NE(error.find("set cell_size to 0.4 m or more"), std::string::npos) << error;
        EXPECT_TRUE(nav.mesh().empty());
        // Exactly one line, identical to the stored error, so the user does not get the same
        // refusal twice in different words. It also guards the access to lines[0].
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].text, error);
    }
}

// A mesh with a vertex 1e35 m out fits no grid at any cell size: the search
// for a fitting size ends (a centimetre added to 1e31 m changed nothing, and
// the search once never did) and the one message says no size fits.
TEST(NavBake, AGroundTooWideForAnyCellSizeIsRefusedWithOneMessage) {
    Scene scene;
    GameObject& ground = scene.create_object("Ground");
    const float far = 1e35f;
    ASSERT_TRUE(ground.add_component<MeshCollider>().set_mesh({{-far, 0, -far}, {far, 0, -far}, {far, 0, far}, {-far, 0, far}},
                                                              {0, 2, 1, 0, 3, 2}));
    Navigation& nav = Navigation::of(scene);
    LogCapture log;
    EXPECT_FALSE(nav.bake());
    const std::string& error = nav.mesh().error();
    EXPECT_NE(error.find("the level spans 2e+35 x 2e+35 m"), std::string::npos) << error;
    EXPECT_NE(error.find("no cell_size up to 10 m fits a level this wide"), std::string::npos) << error;
    EXPECT_TRUE(nav.mesh().empty());
    // The collider says on its own that it stays out of the physics world.
    EXPECT_EQ(log.count("navigation bake"), 1u) << log.text();
    EXPECT_EQ(log.count(error), 1u) << log.text();
    EXPECT_TRUE(nav.check_warnings().empty()) << "--check says it once, not again as a warning";
}

}  // namespace
}  // namespace warren
