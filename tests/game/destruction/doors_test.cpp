// Doors and their panes: strength counters, the two kinds of door break and
// the pane break, on a real physics world.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/hinge_joint.h"
#include "game/destruction/destroy_object.h"
#include "game/destruction/to_parent_connect.h"
#include "tests/game/destruction/destruction_world.h"

namespace warren::test {
namespace {

// A door on a hinge, with a panel, a pane with its "left" and "right" sides,
// pieces and shards placed inactive and the model without its pane.
struct Door {
    GameObject* root = nullptr;
    destroy_object* d = nullptr;
    GameObject *panel = nullptr, *pane = nullptr, *left = nullptr, *right = nullptr;
    GameObject *piece = nullptr, *shard = nullptr, *without_glass = nullptr;
    // Tells whether the object still exists: it turns false once the object is destroyed, while
    // the raw pointer beside it does not. Test it before touching without_glass.
    Ref<GameObject> without_glass_ref;

    // Leaves break_able and connected_glass at the component's defaults; tests that depend on them
    // set them afterwards. The root stands at y = 1, which puts the panel at 0.5 and the panes at
    // 1.5.
    Door(DestructionWorld& w, const char* tag, int32_t strength, int32_t glass) {
        Scene& s = w.scene;
        Scene::BuildScope build(s);
        root = &s.create_object("Door");
        root->set_tag(tag);
        root->transform().set_position({0, 1, 0});
        root->add_component<BoxCollider>().set_size({0.1f, 0.1f, 0.1f});  // the panels are the door
        root->add_component<MeshRenderer>();
        root->add_component<RigidBody>().set_mass(20);
        auto& hinge = root->add_component<HingeJoint>();
        hinge.set_anchor({-0.5f, 0, 0});
        hinge.set_axis({0, 1, 0});
        // Parts are 0.3 wide and the panes sit at x = -0.3, 0 and 0.3, so their edges meet at
        // -0.15 and 0.15 without overlap and a ray at one centre meets only that pane. The active
        // state is set before the collider is added, so hidden parts start out of the physics.
        auto part = [&](const char* name, Vector3 at, bool active) -> GameObject& {
            GameObject& o = s.create_object(name, root);
            o.transform().set_local_position(at);
            o.set_active(active);
            o.add_component<MeshRenderer>();
            o.add_component<BoxCollider>().set_size({0.3f, 0.3f, 0.05f});
            return o;
        };
        panel = &part("Panel", {0, -0.5f, 0}, true);
        pane = &part("Pane", {0, 0.5f, 0}, true);
        left = &part("left", {-0.3f, 0.5f, 0}, true);
        right = &part("right", {0.3f, 0.5f, 0}, true);
        // Shares the panel's x and y but lies 0.3 further along z, so a ray along +z meets the
        // panel first and the piece only when the panel is gone.
        piece = &part("Piece", {0, -0.5f, 0.3f}, false);
        piece->add_component<RigidBody>();
        shard = &part("Shard", {0, 0.5f, 0.3f}, false);
        without_glass = &s.create_object("Without glass", root);
        without_glass->set_active(false);
        without_glass_ref = Ref<GameObject>(without_glass);
        d = &root->add_component<destroy_object>();
        d->strenght = strength;
        d->glass_strenght = glass;
        d->is_door = true;
        // The root is listed too, so a break strips the door's own mesh and collider as well. The
        // trailing empty reference, as in the pieces and pane lists, must be passed over.
        d->to_disaper = {Ref<GameObject>(root), Ref<GameObject>(panel), Ref<GameObject>()};
        d->break_pieces = {Ref<GameObject>(piece), Ref<GameObject>()};
        d->to_disaper_glass = {Ref<GameObject>(pane), Ref<GameObject>(left), Ref<GameObject>(right), Ref<GameObject>()};
        d->break_pieces_glass = {Ref<GameObject>(shard)};
        d->door_without_glass = without_glass_ref;
        d->glass_breaks = clip("glass");
    }
};

// One call of Input_damage: glass picks the counter that value is taken from.
struct Hit {
    int32_t value;
    bool glass;
};

// Each row starts from a new door with both counters at 10, applies its hits within a single frame
// and compares the state one frame later.
TEST(Doors, DoorTable) {
    struct Case {
        const char* what;
        bool is_door, break_able, connected_glass;
        const char* tag;
        std::vector<Hit> hits;
        // after the hits and a frame:
        int32_t strenght, glass_strenght;
        // without_glass_left is true only while the paneless model exists and is active, so false
        // stands both for never shown and for shown and then destroyed with the door.
        bool pieces_shown, shards_shown, without_glass_left, hinge_left;
        size_t glass_sounds;
        const char* tag_after;
    };
    // A counter breaks below zero, not at it: 10 - 10 = 0 holds, one more point gives -1. Counting
    // goes on after the break, so hits of 11 and 1 end at -2, and with a connected pane the glass
    // sound plays again. A connected pane breaks with the door while its own counter stays at 10.
    // A door that is not break_able leaves its hinge instead and loses the "_door" ending of its
    // tag. A negative value adds strength: 10 + 5 - 14 = 1.
    const Case cases[] = {
        {"counter 10 survives 10", true, true, true, "wood_door", {{10, false}, {10, true}}, 0, 0, false, false, false, true, 0, "wood_door"},
        {"then breaks on 1", true, true, true, "wood_door", {{10, false}, {1, false}}, -1, 10, true, true, false, false, 1, "wood_door"},
        {"is_door false breaks nothing", false, true, true, "wood_door", {{50, false}, {50, true}}, -40, -40, false, false, false, true, 0, "wood_door"},
        {"pieces without the pane", true, true, false, "wood_door", {{11, false}}, -1, 10, true, false, false, false, 0, "wood_door"},
        {"pane alone", true, true, true, "wood_door", {{11, true}}, 10, -1, false, true, true, true, 1, "wood_door"},
        {"pane again while below zero", true, true, true, "wood_door", {{11, true}, {1, true}}, 10, -2, false, true, true, true, 2, "wood_door"},
        {"door after its pane: the sound once more", true, true, true, "wood_door", {{11, true}, {11, false}}, -1, -1, true, true, false, false, 2, "wood_door"},
        {"second door hit below zero", true, true, true, "wood_door", {{11, false}, {1, false}}, -2, 10, true, true, false, false, 2, "wood_door"},
        {"off its hinge, wood", true, false, true, "wood_door", {{11, false}, {1, false}}, -2, 10, false, false, false, false, 0, "wood"},
        {"off its hinge, metal", true, false, true, "metall_door", {{11, false}}, -1, 10, false, false, false, false, 0, "metall"},
        {"off its hinge, other tag", true, false, false, "gate", {{11, false}}, -1, 10, false, false, false, false, 0, "gate"},
        {"a negative value strengthens", true, true, true, "wood_door", {{-5, false}, {14, false}}, 1, 10, false, false, false, true, 0, "wood_door"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestructionWorld w;
        Door door(w, c.tag, 10, 10);
        door.d->is_door = c.is_door;
        door.d->break_able = c.break_able;
        door.d->connected_glass = c.connected_glass;
        w.frames(1);
        for (const Hit& h : c.hits) door.d->Input_damage(h.value, h.glass);
        // Removals take effect at the end of a frame, so the hinge and the paneless model can be
        // judged only after this one.
        w.frames(1);
        EXPECT_EQ(door.d->strenght, c.strenght);
        EXPECT_EQ(door.d->glass_strenght, c.glass_strenght);
        EXPECT_EQ(door.piece->active_self(), c.pieces_shown);
        EXPECT_EQ(door.shard->active_self(), c.shards_shown);
        EXPECT_EQ(door.without_glass_ref && door.without_glass->active_self(), c.without_glass_left);
        EXPECT_EQ(door.root->get_component<HingeJoint>() != nullptr, c.hinge_left);
        EXPECT_EQ(w.audio().count(AudioEvent::Kind::one_shot, "glass"), c.glass_sounds);
        EXPECT_EQ(door.root->tag(), c.tag_after);
        if (c.is_door && !c.break_able) {
            EXPECT_NE(door.root->get_component<MeshRenderer>(), nullptr) << "a door off its hinge keeps its mesh";
            EXPECT_NE(door.root->get_component<Collider>(), nullptr) << "and its collider";
        }
    }
}

TEST(Doors, BrokenPartsLeaveTheWorldAtTheFrameEndAndTheSidesKeepBlocking) {
    DestructionWorld w;
    // With both counters at 0, a single point of damage is enough: 0 - 1 = -1.
    Door door(w, "wood_door", 0, 0);
    door.d->break_able = true;
    door.d->connected_glass = true;
    w.frames(1);
    PhysicsWorld& physics = PhysicsWorld::of(w.scene);
    // Casts from 2 units before the part to 2 units behind it and wants the part itself as the
    // first hit, so anything standing in front also gives false. It needs only the object's
    // position, and so works on parts whose collider has been removed.
    auto blocked_at = [&](const GameObject& o) {
        const Vector3 p = o.transform().position();
        RaycastHit hit;
        return physics.raycast(p + Vector3{0, 0, -2}, {0, 0, 1}, hit, 4) && hit.game_object == &o;
    };
    ASSERT_TRUE(blocked_at(*door.panel));
    door.d->Input_damage(1, false);
    EXPECT_TRUE(blocked_at(*door.panel)) << "until the end of the frame";
    w.frames(1);
    EXPECT_FALSE(blocked_at(*door.panel));
    // The damage went to the door, yet the pane is gone too, because connected_glass is set.
    EXPECT_FALSE(blocked_at(*door.pane));
    // The sides are in to_disaper_glass like the pane, but lose only their renderer and keep their
    // collider.
    EXPECT_TRUE(blocked_at(*door.left));
    EXPECT_TRUE(blocked_at(*door.right));
    for (GameObject* o : {door.panel, door.pane, door.left, door.right}) EXPECT_EQ(o->get_component<MeshRenderer>(), nullptr) << o->name();
    // The ray starts at z = 0.3 - 2 = -1.7 and crosses the panel's old place on its way, so this
    // also shows that the place is empty.
    EXPECT_TRUE(blocked_at(*door.piece)) << "the pieces are there instead";
}

TEST(Doors, ADoorOffItsHingeFallsEvenFromSleep) {
    DestructionWorld w;
    Door door(w, "metall_door", 0, 0);
    w.frames(150);
    const float y0 = door.root->transform().position().y;
    EXPECT_NEAR(y0, 1, 0.05f) << "the hinge holds it";
    // Must hold before the hit, or the fall below would say nothing about waking a sleeping body.
    ASSERT_TRUE(door.root->get_component<RigidBody>()->is_sleeping()) << "held still for 3 s, it sleeps";
    door.d->Input_damage(1, false);
    // 0.6 s of falling. The panel's lower edge starts at 1 - 0.5 - 0.15 = 0.35 above the floor, so
    // the drop of 0.2 asked for fits in before it can land.
    w.frames(30);
    EXPECT_LT(door.root->transform().position().y, y0 - 0.2f);
}

TEST(Doors, ThePaneRelayPassesGlassDamageUnchanged) {
    DestructionWorld w;
    Door door(w, "wood_door", 10, 10);
    auto& relay = door.pane->add_component<to_parent_connect>();
    relay.aim_object = Ref<GameObject>(door.root);
    // Starts with no target, then gets one that cannot take damage; both calls must leave the
    // door's counters alone.
    auto& lost = door.left->add_component<to_parent_connect>();
    w.frames(1);
    relay.hitted_glass(4);
    EXPECT_EQ(door.d->glass_strenght, 6);
    EXPECT_EQ(door.d->strenght, 10);
    lost.hitted_glass(100);  // no aim_object: nothing
    lost.aim_object = Ref<GameObject>(door.panel);
    lost.hitted_glass(100);  // no destroy_object there: nothing
    EXPECT_EQ(door.d->glass_strenght, 6);
    // 6 - 7 = -1 is below zero, so damage that arrives through the relay breaks the pane just as a
    // direct hit does.
    relay.hitted_glass(7);
    EXPECT_TRUE(door.shard->active_self());
}

}  // namespace
}  // namespace warren::test
