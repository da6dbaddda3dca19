/*
 * Drives NavMeshAgent components through whole scene frames on the small test level, then checks
 * where they stand, what they report and how many agents the crowd still holds. The shared fixture
 * bakes the mesh before it hands out an agent; a test then sets a destination, steps the scene at
 * a fixed rate and reads the results between frames. A small reflector reads single fields by
 * name, so that dumped values can be compared with the live getters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/navigation.h"
#include "engine/scene/scene.h"
#include "tests/engine/nav/nav_test_level.h"

namespace warren {
namespace {

constexpr float k_dt = 1.0f / 60.0f;

// Reads one float or bool field as a state dump would see it.
class FieldReader : public Reflector {
public:
    explicit FieldReader(const char* name) : name_(name) {}
    float number = 0;
    bool flag = false;

protected:
    // The kind is checked before the cast because value is untyped. A name that matches nothing,
    // or a field of another kind, leaves 0 and false, so a misspelt name does not fail by itself.
    void visit(const char* name, void* value, const FieldType& type, FieldRole) override {
        if (std::string_view(name) != name_) return;
        if (type.kind == FieldKind::float32) number = *static_cast<float*>(value);
        if (type.kind == FieldKind::boolean) flag = *static_cast<bool*>(value);
    }

private:
    // A view, not a copy: the string must outlive the reader, including the one dumped() returns.
    // The callers here pass literals.
    std::string_view name_;
};

FieldReader dumped(NavMeshAgent& agent, const char* field) {
    FieldReader r(field);
    agent.reflect(r);
    return r;
}

struct AgentScene {
    Scene scene;
    // Initialised from scene, so it must stay declared after it.
    Navigation& nav = Navigation::of(scene);
    AgentScene() { EXPECT_TRUE(nav.bake(test::small_level(), NavBakeSettings{})); }
    NavMeshAgent& agent_at(const Vector3& p, const char* name = "Bunny") {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(p);
        return o.add_component<NavMeshAgent>();
    }
};

TEST(NavMeshAgent, FollowsAMovingTargetOverTheSurface) {
    AgentScene s;
    NavMeshAgent& agent = s.agent_at({-3, 0, -12});
    GameObject& player = s.scene.create_object("Player");
    player.transform().set_position({-8, 0, -6});
    const Vector3 route_end{3, 0.0f, 2.8f};
    // 840 frames are 14 s. At 1.5 m/s the player needs about 5.9 s for the 8.8 m north and 7.3 s
    // for the 11 m east, which leaves the agent under a second to close up.
    for (int f = 0; f < 60 * 14; ++f) {
        // The player walks north, then east through the gap in the wall.
        Vector3 p = player.transform().position();
        p = p.z < 2.8f ? Vector3::move_towards(p, {-8, 0, 2.8f}, 1.5f * k_dt) : Vector3::move_towards(p, route_end, 1.5f * k_dt);
        player.transform().set_position(p);
        agent.set_destination(p);
        s.scene.frame(k_dt);
        const Vector3 at = agent.transform().position();
        ASSERT_TRUE(s.nav.mesh().locate(at, 0.01f, 0.1f).valid()) << "frame " << f << " at " << at;
        // At low speed the direction of travel means little, so facing is checked only above 1
        // m/s. A dot product of 0.7 allows about 45 degrees.
        if (agent.velocity().magnitude() > 1.0f) {
            EXPECT_GT(Vector3::dot(agent.transform().forward(), agent.velocity().normalized()), 0.7f) << "faces the way it walks";
        }
        if (f == 5) {  // on the way: the dump shows the path as it is now
            EXPECT_GT(agent.remaining_distance(), 1.0f);
            // Exact equality holds only because both values are read between the same two frames;
            // the check above rules out the reader's default of 0.
            EXPECT_EQ(dumped(agent, "remaining_distance").number, agent.remaining_distance());
            EXPECT_TRUE(dumped(agent, "has_path").flag);
        }
    }
    EXPECT_LT(Vector3::distance(agent.transform().position(), route_end), 0.1f);
    EXPECT_TRUE(agent.has_path());
    EXPECT_EQ(agent.path_status(), NavPathStatus::complete);
    EXPECT_LT(agent.remaining_distance(), 0.1f);
    // The destination changes on nearly 800 frames, so this limit fails if each change costs a
    // full search.
    EXPECT_LE(s.nav.crowd().stats().total_full_searches, 40u);

    // Moved by hand, it walks on from there.
    agent.transform().set_position({-5, 0, -5});
    s.scene.frame(k_dt);
    // The route's end is about 11 m away, so being pulled back there would fail.
    EXPECT_LT(Vector3::distance(agent.transform().position(), {-5, 0, -5}), 0.2f);
}

TEST(NavMeshAgent, DestroyingTheComponentStopsItWhereItIs) {
    AgentScene s;
    NavMeshAgent& agent = s.agent_at({-5, 0, -12});
    GameObject& bunny = agent.game_object();
    const Ref<GameObject> bunny_ref(bunny);
    agent.set_destination({-5, 0, 10});
    for (int f = 0; f < 60; ++f) s.scene.frame(k_dt);
    ASSERT_EQ(s.nav.crowd().size(), 1u);
    EXPECT_GT(bunny.transform().position().z, -11.0f) << "it was walking";
    const Ref<NavMeshAgent> ref(agent);
    s.scene.destroy(agent);
    // Runs before left_at is read, so movement in the frame that completes the removal is not
    // counted.
    s.scene.frame(k_dt);
    EXPECT_FALSE(ref);
    const Vector3 left_at = bunny.transform().position();
    for (int f = 0; f < 60; ++f) s.scene.frame(k_dt);
    ASSERT_TRUE(bunny_ref);
    EXPECT_EQ(bunny.transform().position(), left_at);
    EXPECT_EQ(s.nav.crowd().size(), 0u);

    // An agent whose whole object goes is taken out too.
    NavMeshAgent& other = s.agent_at({-3, 0, -12}, "Other");
    other.set_destination({-3, 0, 10});
    s.scene.frame(k_dt);
    EXPECT_EQ(s.nav.crowd().size(), 1u);
    s.scene.destroy(other.game_object());
    s.scene.frame(k_dt);
    s.scene.frame(k_dt);
    EXPECT_EQ(s.nav.crowd().size(), 0u);
}

TEST(NavMeshAgent, BadDestinationSaysWhoAndNothingMoves) {
    AgentScene s;
    NavMeshAgent& agent = s.agent_at({-5, 0, -5});
    LogCapture log;
    EXPECT_FALSE(agent.set_destination({std::nanf(""), 0, 0}));
    EXPECT_TRUE(log.contains("/Bunny"));
    for (int f = 0; f < 10; ++f) s.scene.frame(k_dt);
    EXPECT_EQ(agent.transform().position(), Vector3(-5, 0, -5));
    EXPECT_FALSE(agent.has_path());
    std::vector<std::string> warnings;
    agent.avoidance_priority = 120;
    field_rule_warnings(agent, warnings);
    agent.configuration_warnings(warnings);
    // Both calls append to the same list, so one entry also shows that configuration_warnings adds
    // nothing here.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "NavMeshAgent.avoidance_priority: is 120; expected 0 to 99 (it is kept)");

    // A scene with nothing to bake from: an empty mesh, a warning, no crash.
    Scene bare;
    Navigation& nav = Navigation::of(bare);
    nav.set_geometry_source({});
    GameObject& o = bare.create_object("Lost");
    o.add_component<NavMeshAgent>().set_destination({3, 0, 3});
    for (int f = 0; f < 5; ++f) bare.frame(k_dt);
    // The object was never positioned, so zero is where it started.
    EXPECT_EQ(o.transform().position(), Vector3::zero());
    const auto w = nav.check_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("empty"), std::string::npos);
}

}  // namespace
}  // namespace warren
