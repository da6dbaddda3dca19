// KillHeight on real bodies: whatever falls off the level comes back to where
// it started, standing still, through the physics component that moves it.

#include <cmath>

#include "engine/physics/kill_height.h"
#include "tests/engine/physics/physics_fixture.h"

namespace warren::test {
namespace {

// Lets a character controller fall under gravity each step, as a player
// standing still does.
class Falls : public Component {
    WARREN_COMPONENT(Falls)
public:
    void fixed_update() override {
        if (auto* cc = game_object().get_component<CharacterController>()) cc->simple_move({});
    }
};

class KillHeightTest : public PhysicsTest {
protected:
    enum class Rig { character, body, bare };

    // A rig at `start` over a 4 m ledge (or over nothing), with a kill height of -5 m.
    KillHeight& rig(Rig kind, const Vector3& start) {
        GameObject& o = object("Rig", start);
        o.transform().set_euler_angles({0, 30, 0});
        if (kind == Rig::character) {
            auto& cc = o.add_component<CharacterController>();
            cc.set_height(1.8f);
            cc.set_radius(0.4f);
            cc.set_center({0, 0.9f, 0});
            o.add_component<Falls>();
        } else if (kind == Rig::body) {
            box(o, {1, 1, 1});
            body(o, 20).set_angular_velocity({2, 0, 1});
        }
        auto& k = o.add_component<KillHeight>();
        k.height = -5;
        return k;
    }
    Vector3 velocity(Rig kind, GameObject& o) {
        if (kind == Rig::character) return o.get_component<CharacterController>()->velocity();
        if (kind == Rig::body) return o.get_component<RigidBody>()->velocity();
        return {};
    }
};

TEST_F(KillHeightTest, PutsAFallingRigBackAtItsStartStandingStill) {
    static_box("Ledge", {0, -0.5f, 0}, {4, 1, 4});
    struct Case { const char* name; Rig kind; };
    for (const Case& c : {Case{"character", Rig::character}, Case{"rigid body", Rig::body}, Case{"bare object", Rig::bare}}) {
        SCOPED_TRACE(c.name);
        const Vector3 start{10, 1, 0};  // beside the ledge, over nothing
        KillHeight& k = rig(c.kind, start);
        GameObject& o = k.game_object();
        const Quaternion start_rotation = o.transform().rotation();
        if (c.kind == Rig::bare) {
            step();  // it starts where it stands...
            o.transform().set_position({10, -5.5f, 0});  // ...then game code drops it
        }

        int steps = 0;
        float lowest = o.transform().position().y;
        while (k.respawns() == 0 && steps < 500) {
            step();
            ++steps;
            if (k.respawns() == 0) lowest = std::fmin(lowest, o.transform().position().y);
        }
        ASSERT_EQ(k.respawns(), 1) << "put back once it fell below -5 m";
        EXPECT_LT(lowest, -4.5f) << "it fell first";
        // Back at the start within the one step that ran after it was put back.
        EXPECT_NEAR(o.transform().position().x, start.x, 1e-4f);
        EXPECT_NEAR(o.transform().position().y, start.y, 0.01f);
        EXPECT_NEAR(o.transform().position().z, start.z, 1e-4f);
        EXPECT_GT(std::fabs(Quaternion::dot(o.transform().rotation(), start_rotation)), 0.9999f);
        EXPECT_LT(velocity(c.kind, o).magnitude(), 0.25f) << "the fall speed is gone: at most one step of gravity";
        if (c.kind == Rig::body) {
            EXPECT_LT(o.get_component<RigidBody>()->angular_velocity().magnitude(), 1e-3f);
        }

        // It falls again from there, at the start's pace, and comes back again.
        for (int i = 0; i < steps + 5 && k.respawns() == 1; ++i) step();
        EXPECT_EQ(k.respawns(), c.kind == Rig::bare ? 1 : 2);
        scene.destroy(o);
        step();
    }
}

TEST_F(KillHeightTest, WhatStandsOnTheLevelStaysWhereItIs) {
    floor();
    KillHeight& character = rig(Rig::character, {0, 0.5f, 0});
    KillHeight& crate = rig(Rig::body, {3, 0.5f, 0});
    step(150);
    EXPECT_EQ(character.respawns(), 0);
    EXPECT_EQ(crate.respawns(), 0);
    EXPECT_NEAR(character.transform().position().y, 0.0f, 0.05f);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
}

}  // namespace
}  // namespace warren::test
