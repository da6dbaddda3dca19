/*
 * Tests that pin down when a scene calls the hooks of its components, how long destroyed objects
 * stay reachable, and what a copy takes from its source. Recorder components write each hook into
 * a shared journal, which the fixture tests drain and compare in exact order after driving the
 * scene with hand-picked frame times. The tests at the end use a component with static counters
 * instead, so results can be read after the component itself is gone. Both journal and counters
 * outlive a single test, so they are cleared before use.
 */
#include <gtest/gtest.h>

#include "test_components.h"

using namespace warren;
using namespace warren::test;

namespace {

// GoogleTest builds a new fixture for each test, so the scene and its banked physics time start
// fresh, while the journal is shared and has to be cleared in SetUp.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_components();
        journal().clear();
    }
    // The label is assigned after add_component returns, so on an active object awake and
    // on_enable are journalled under the default label "r", and later hooks under the given one.
    Recorder& make(const std::string& label, GameObject* parent = nullptr) {
        GameObject& o = scene.create_object(label, parent);
        Recorder& r = o.add_component<Recorder>();
        r.label = label;
        return r;
    }
    // Copies the journal and then empties it, so an expectation sees just the entries made since
    // the previous call. A bare call throws away setup noise.
    std::vector<std::string> take() {
        auto j = journal();
        journal().clear();
        return j;
    }
    Scene scene;
};

using Journal = std::vector<std::string>;

TEST_F(Lifecycle, OneFrameRunsTheHooksInOrder) {
    // label is set after awake (add_component wakes at once), so awake is logged as "r".
    Recorder& a = make("a");
    EXPECT_EQ(take(), (Journal{"r.awake", "r.on_enable"})) << "awake and on_enable come at once, start does not";
    scene.frame(0.02f);  // one physics step falls due
    EXPECT_EQ(take(), (Journal{"a.start", "a.fixed_update", "a.update", "a.late_update"}));
    // With no physics step due, update and late_update still run, and start does not come again.
    scene.frame(0.01f);  // no step due: half a step of time
    EXPECT_EQ(take(), (Journal{"a.update", "a.late_update"}));
    scene.frame(0.03f);  // 0.04 s banked: two steps
    EXPECT_EQ(take(), (Journal{"a.fixed_update", "a.fixed_update", "a.update", "a.late_update"}));
    (void)a;
}

TEST_F(Lifecycle, StartNeverRunsInsideTheCallThatCreatedIt) {
    Recorder& spawner = make("spawner");
    // seen_updates already counts the current call when the handler runs, so the value is 1 in the
    // first update and the child is spawned once only.
    spawner.on_update_fn = [this](Recorder& self) {
        if (self.seen_updates != 1) return;
        Recorder& child = make("child");
        child.label = "child";
        journal().push_back("spawned");
    };
    // Drops the spawner's own awake and on_enable entries, logged as "r", so they are not mistaken
    // for the child's.
    take();
    // 0.01 s is less than a step, so no fixed_update shows up in this frame, and the time stays
    // banked for the next.
    scene.frame(0.01f);
    // The child wakes at once, but starts only when the next phase begins (late_update), never within update.
    EXPECT_EQ(take(), (Journal{"spawner.start", "spawner.update", "r.awake", "r.on_enable", "spawned", "child.start",
                               "spawner.late_update", "child.late_update"}));
    scene.frame(0.01f);  // 0.02 s banked: a physics step
    // Phases run across objects: both get fixed_update before either gets update, and so on.
    EXPECT_EQ(take(), (Journal{"spawner.fixed_update", "child.fixed_update", "spawner.update", "child.update",
                               "spawner.late_update", "child.late_update"}));
}

TEST_F(Lifecycle, InactiveObjectsWakeWhenFirstActivated) {
    GameObject& o = scene.create_object("sleeper");
    // Switched off before the component is added, which holds awake back. The label is therefore
    // set before awake runs, and it is logged as "s.awake" rather than "r.awake".
    o.set_active(false);
    Recorder& r = o.add_component<Recorder>();
    r.label = "s";
    scene.frame(0.02f);
    EXPECT_TRUE(take().empty());
    o.set_active(true);
    EXPECT_EQ(take(), (Journal{"s.awake", "s.on_enable"}));
    // Both hooks fire inside the set_active calls, without a frame between them. start is still
    // pending here, since no frame has run while the object was active.
    o.set_active(false);
    o.set_active(true);
    EXPECT_EQ(take(), (Journal{"s.on_disable", "s.on_enable"})) << "awake runs once only";
    scene.frame(0.02f);
    EXPECT_EQ(take(), (Journal{"s.start", "s.fixed_update", "s.update", "s.late_update"}));
    // A parent's flag switches the child's inherited one.
    GameObject& parent = scene.create_object("parent");
    // The parent is active, so the move changes nothing the component can notice and adds no
    // journal entry.
    o.transform().set_parent(&parent.transform());
    parent.set_active(false);
    EXPECT_TRUE(o.active_self());
    EXPECT_FALSE(o.active_in_hierarchy());
    EXPECT_EQ(take(), (Journal{"s.on_disable"}));
    scene.frame(0.02f);
    EXPECT_TRUE(take().empty());
}

TEST_F(Lifecycle, DestructionIsSeenTheSameFrameAndGoneTheNext) {
    Recorder& victim = make("v");
    Recorder& watcher = make("w");
    GameObject& child = scene.create_object("child", &victim.game_object());
    // Handles to the object, its child and its component, to show that destroying the object
    // empties all three.
    Ref<GameObject> obj(&victim.game_object()), child_ref(&child);
    Ref<Recorder> comp(&victim);
    watcher.target = obj;
    scene.frame(0.02f);
    take();
    // Captures locals by reference, which holds because the frames that call it all run inside
    // this test body.
    watcher.on_update_fn = [&](Recorder& self) {
        // The first update happened in the frame before this handler was set, so the count reaches
        // 2 in the next frame, and the destruction falls in the middle of its update phase.
        if (self.seen_updates == 2) {
            scene.destroy(*obj);
            // Later in the same frame it is still there to look at.
            EXPECT_TRUE(obj);
            EXPECT_TRUE(comp);
            EXPECT_EQ(comp->label, "v");
        }
    };
    // The victim was made first and gets its update before the watcher destroys it. Its
    // late_update is then skipped, and on_disable and on_destroy follow the watcher's late_update.
    scene.frame(0.01f);
    EXPECT_EQ(take(), (Journal{"v.update", "w.update", "w.late_update", "v.on_disable", "v.on_destroy"}))
        << "a destroyed object gets no more per-frame calls, then its farewells at the end of the frame";
    EXPECT_FALSE(obj);
    EXPECT_FALSE(child_ref);
    EXPECT_FALSE(comp);
    EXPECT_FALSE(watcher.target);
    EXPECT_EQ(scene.find("v"), nullptr);
    // 0.01 s was left over, so 0.015 s is banked, still short of a 0.02 s step, and no
    // fixed_update is expected.
    scene.frame(0.005f);
    EXPECT_EQ(take(), (Journal{"w.update", "w.late_update"}));
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsTheObject) {
    Recorder& r = make("x");
    Quiet& q = r.game_object().add_component<Quiet>();
    Ref<Quiet> qr(&q);
    scene.destroy(q);
    // The address of q is compared before the frame runs, as the component is freed at its end.
    EXPECT_EQ(r.game_object().get_component<Quiet>(), &q) << "found by type until the end of the frame";
    EXPECT_TRUE(qr);
    scene.frame(0.02f);
    EXPECT_FALSE(qr);
    EXPECT_EQ(r.game_object().get_component<Quiet>(), nullptr);
    // Only the Recorder remains, which also shows that the transform is not counted in this list.
    EXPECT_EQ(r.game_object().components().size(), 1u);
}

TEST_F(Lifecycle, PhysicsStepsFollowScaledTimeAndTheStepLength) {
    // Expected steps are frames * frame_time * scale / fixed. The last case gives 10 * 0.05 * 2 /
    // 0.02 = 50, five steps per frame.
    struct Case { float scale, fixed, frame_time; int frames; int expected_steps; };
    const Case cases[] = {
        {1.0f, 0.02f, 0.02f, 50, 50},
        {0.25f, 0.02f, 0.02f, 40, 10},  // slow motion: a step every fourth frame
        {1.0f, 0.01f, 0.02f, 10, 20},   // a shorter step: two per frame
        {0.0f, 0.02f, 0.02f, 10, 0},    // paused
        {2.0f, 0.02f, 0.05f, 10, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " step " << c.fixed);
        // A new scene per case, so no banked time carries over from the one before.
        Scene s;
        s.time().set_scale(c.scale);
        s.time().set_fixed_delta(c.fixed);
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            s.frame(c.frame_time);
            // Summed over the run because single frames differ: at scale 0.25 a frame banks 0.005
            // s, so three frames have no step and the fourth has one.
            steps += s.steps_last_frame();
        }
        EXPECT_EQ(steps, c.expected_steps);
    }
    // A handler that changes the step length mid-frame takes effect for the next step.
    Scene s;
    GameObject& o = s.create_object("slowmo");
    Recorder& r = o.add_component<Recorder>();
    // update comes after the physics steps of its frame, so the first frame still makes one step
    // of 0.02 s. The second one fits 0.02 / 0.005 = 4.
    r.on_update_fn = [&](Recorder&) { s.time().set_fixed_delta(0.005f); };
    s.frame(0.02f);
    EXPECT_EQ(s.steps_last_frame(), 1);
    s.frame(0.02f);
    EXPECT_EQ(s.steps_last_frame(), 4);
}

TEST_F(Lifecycle, CopiesCarryFieldsAndChildrenButStartFresh) {
    GameObject& tmpl = scene.create_template("Bunny");
    GameObject& head = scene.create_object("Head", &tmpl);
    head.transform().set_local_position({0, 1, 0});
    Recorder& body = tmpl.add_component<Recorder>();
    body.label = "body";
    body.health = 7;
    // Runtime state rather than a setting: the copy must come out with 0, not 99.
    body.seen_updates = 99;
    body.target = Ref<GameObject>(&head);  // inside the template: remapped
    GameObject& outside = scene.create_object("Outside");
    // One reference out of the template and one into it, to check that remapping decides for each
    // list element separately.
    body.list = {Ref<GameObject>(&outside), Ref<GameObject>(&head)};
    scene.frame(0.02f);
    EXPECT_TRUE(take().empty()) << "templates never wake or run";
    EXPECT_EQ(scene.find("Bunny"), nullptr);
    // Templates are kept out of the ordinary lookup by name and have their own.
    EXPECT_EQ(scene.find_template("Bunny"), &tmpl);

    GameObject& copy = scene.instantiate(tmpl, {5, 0, 0}, Quaternion::euler(0, 90, 0));
    Recorder* c = copy.get_component<Recorder>();
    ASSERT_NE(c, nullptr);
    // The entries read "body" and not "r", so the label was in place before awake was called.
    EXPECT_EQ(take(), (Journal{"body.awake", "body.on_enable"})) << "awake sees the copied fields";
    EXPECT_EQ(c->health, 7);
    EXPECT_EQ(c->seen_updates, 0) << "state starts fresh";
    ASSERT_EQ(copy.transform().child_count(), 1u);
    GameObject& head_copy = copy.transform().child(0).game_object();
    EXPECT_EQ(head_copy.name(), "Head");
    EXPECT_EQ(c->target.get(), &head_copy);
    EXPECT_EQ(c->list[0].get(), &outside) << "references outside the copy stay";
    EXPECT_EQ(c->list[1].get(), &head_copy);
    // The head's offset (0, 1, 0) lies along the axis of the turn, so the rotation leaves it alone
    // and the head ends up at x = 5, y = 1.
    EXPECT_NEAR(head_copy.transform().position().x, 5.0f, 1e-5f);
    EXPECT_NEAR(head_copy.transform().position().y, 1.0f, 1e-5f);
    EXPECT_TRUE(copy.active_in_hierarchy());
    EXPECT_FALSE(copy.is_template());
    scene.frame(0.02f);
    EXPECT_EQ(take(), (Journal{"body.start", "body.fixed_update", "body.update", "body.late_update"}));
}

// Copies made and destroyed over and over (every shot's flash and shell)
// take the storage freed by the ones before them; a handle to a destroyed
// copy stays none all the same, and the new copy is whole.
TEST_F(Lifecycle, ACopyInTheStorageOfAFreedOneHasFreshHandles) {
    GameObject& tmpl = scene.create_template("Shell");
    GameObject& tip = scene.create_object("Tip", &tmpl);
    Recorder& body = tmpl.add_component<Recorder>();
    body.label = "shell";
    body.health = 3;
    body.target = Ref<GameObject>(&tip);
    tip.add_component<Recorder>().label = "tip";
    Ref<GameObject> old_root, old_tip;
    Ref<Recorder> old_body;
    // Kept only to compare addresses. The object behind it has been freed by then, so it must not
    // be dereferenced.
    const GameObject* old_root_at = nullptr;
    bool reused = false;
    for (int round = 0; round < 4; ++round) {
        GameObject& copy = scene.instantiate(tmpl, {0, 0, 0}, Quaternion::identity());
        reused |= &copy == old_root_at;
        Recorder* r = copy.get_component<Recorder>();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(copy.transform().child_count(), 1u);
        GameObject& copy_tip = copy.transform().child(0).game_object();
        EXPECT_EQ(r->health, 3);
        EXPECT_EQ(r->target.get(), &copy_tip) << "round " << round;
        ASSERT_NE(copy_tip.get_component<Recorder>(), nullptr);
        // Checked while the new copy is alive, possibly at the very same address. In round 0 the
        // handles are still empty from construction.
        EXPECT_FALSE(old_root) << "round " << round;
        EXPECT_FALSE(old_tip);
        EXPECT_FALSE(old_body);
        // Handles must differ even when the addresses match, so equality cannot rest on the
        // address alone.
        EXPECT_FALSE(old_root == Ref<GameObject>(&copy));
        old_root = Ref<GameObject>(&copy);
        old_tip = Ref<GameObject>(&copy_tip);
        old_body = Ref<Recorder>(r);
        old_root_at = &copy;
        scene.destroy(copy);
        // The storage is released at the end of this frame, which makes it available to the next
        // round's copy.
        scene.frame(0.02f);
    }
    EXPECT_FALSE(old_root);
    EXPECT_FALSE(old_body);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back to catch late accesses, so reuse is expected only
    // in builds without it.
    EXPECT_TRUE(reused) << "a copy takes the block of the one freed before it";
#endif
    (void)reused;
}

TEST_F(Lifecycle, LookUpsByTagAndNameSeeActiveObjectsOnly) {
    GameObject& a = scene.create_object("props_active");
    a.set_tag("rycle");
    GameObject& b = scene.create_object("b");
    b.set_tag("rycle");
    GameObject& nested = scene.create_object("inner", &b);
    EXPECT_EQ(scene.find_with_tag("rycle"), &a);
    EXPECT_EQ(scene.find_objects_with_tag("rycle").size(), 2u);
    EXPECT_EQ(scene.find("inner"), &nested);
    EXPECT_EQ(scene.find("b/inner"), &nested);
    EXPECT_EQ(scene.find("/b/inner"), &nested);
    EXPECT_EQ(b.tag(), "rycle");
    // A tag belongs to its own object: the child of a tagged parent keeps the default.
    EXPECT_EQ(nested.tag(), "Untagged");
    a.set_active(false);
    EXPECT_EQ(scene.find_with_tag("rycle"), &b);
    EXPECT_EQ(scene.find("props_active"), nullptr);
    EXPECT_EQ(scene.find_by_path("/props_active"), &a) << "paths find inactive objects too";
    // The capture has to exist before the call whose message it should see.
    LogCapture log;
    // 32 is the first value past the range. The call is refused with a log message and the layer
    // stays 0.
    a.set_layer(32);
    EXPECT_EQ(a.layer(), 0);
    EXPECT_TRUE(log.contains("/props_active: layer 32 is outside 0..31"));
}

}  // namespace

namespace {

// Counts its farewells and keeps a sequence waiting frame after frame.
class Lingerer : public Component {
    WARREN_COMPONENT(Lingerer)
public:
    // Static, so the counts are shared by all instances and can be read after the components are
    // freed. Tests call reset() first.
    static inline int destroys = 0, disables = 0, starts = 0, lates = 0, resumes = 0;
    Vector3 seen_at_enable;
    static void reset() { destroys = disables = starts = lates = resumes = 0; }
    // Never finishes by itself, so it ends only when its component goes. The wait comes before the
    // count, so starting the sequence does not count as a resume.
    Sequence linger() {
        for (;;) {
            co_await wait_next_frame();
            ++resumes;
        }
    }
    // An object that never wakes therefore never starts the sequence, which is why resumes can
    // tell the two situations apart.
    void awake() override { start_sequence(linger()); }
    void on_enable() override { seen_at_enable = transform().position(); }
    void start() override { ++starts; }
    void late_update() override { ++lates; }
    void on_disable() override { ++disables; }
    void on_destroy() override { ++destroys; }
};

TEST(Destruction, WhatJoinsADyingObjectDiesWithIt) {
    // Made under it, given a component, or moved under it later in the same
    // frame. What was made on a dying object never wakes; what was awake
    // before it moved under one runs its sequence to the end of that frame.
    struct Case {
        std::function<void(Scene&, GameObject&)> join;
        int resumes_in_last_frame;
    };
    const Case cases[] = {
        {[](Scene& s, GameObject& dying) { s.create_object("child", &dying).add_component<Lingerer>(); }, 0},
        {[](Scene&, GameObject& dying) { dying.add_component<Lingerer>(); }, 0},
        {[](Scene& s, GameObject& dying) {
             // Made at the root, so it wakes and starts its sequence at once, before it is moved
             // under the dying object. Hence the one resume.
             GameObject& o = s.create_object("mover");
             o.add_component<Lingerer>();
             o.transform().set_parent(&dying.transform());
         }, 1},
    };
    for (const Case& c : cases) {
        Lingerer::reset();
        Scene s;
        GameObject& dying = s.create_object("dying");
        s.frame(0.02f);
        s.destroy(dying);
        // Runs after destroy but before the frame that carries it out, so the newcomer joins an
        // object already marked as dying.
        c.join(s, dying);
        s.frame(0.02f);
        EXPECT_EQ(Lingerer::resumes, c.resumes_in_last_frame);
        // A further frame would raise the count if a sequence had survived its component.
        s.frame(0.02f);
        EXPECT_EQ(s.object_count(), 0u);
        EXPECT_EQ(s.sequences().running_count(), 0u);
        EXPECT_EQ(Lingerer::resumes, c.resumes_in_last_frame) << "no sequence resumes into a freed component";
    }
}

TEST(Destruction, AChildMovedOutStillDiesAndFarewellsRunOnce) {
    Lingerer::reset();
    Scene s;
    GameObject& parent = s.create_object("parent");
    GameObject& child = s.create_object("child", &parent);
    child.add_component<Lingerer>();
    Ref<GameObject> child_ref(&child);
    s.frame(0.02f);
    s.destroy(parent);
    // The child was marked together with its parent when destroy was called, so leaving the
    // hierarchy afterwards does not save it.
    child.transform().set_parent(nullptr);
    s.frame(0.02f);
    EXPECT_FALSE(child_ref) << "a destroyed object is gone at the end of the frame, wherever it was moved";
    EXPECT_EQ(Lingerer::destroys, 1);

    // A component destroyed together with its object, and a child together with its parent.
    Lingerer::reset();
    GameObject& a = s.create_object("a");
    Lingerer& l = a.add_component<Lingerer>();
    GameObject& b = s.create_object("b", &a);
    b.add_component<Lingerer>();
    s.frame(0.02f);
    // The component, the child and the parent are each destroyed in turn, and the last call covers
    // the first two again. Two Lingerers must still give two farewells, not four.
    s.destroy(l);
    s.destroy(b);
    s.destroy(a);
    s.frame(0.02f);
    EXPECT_EQ(Lingerer::disables, 2);
    EXPECT_EQ(Lingerer::destroys, 2);
}

TEST(Destruction, DestroyedBeforeItsFirstFrameNeverStarts) {
    Lingerer::reset();
    Scene s;
    s.frame(0.02f);
    GameObject& o = s.create_object("brief");
    o.add_component<Lingerer>();
    // The component woke when it was added, so it is owed on_destroy, but no phase has begun since
    // and start must not run.
    s.destroy(o);
    s.frame(0.02f);
    EXPECT_EQ(Lingerer::starts, 0);
    EXPECT_EQ(Lingerer::lates, 0);
    EXPECT_EQ(Lingerer::destroys, 1);
}

TEST(Copies, AnObjectCopiedIntoItselfIsCopiedOnce) {
    Scene s;
    GameObject& a = s.create_object("a");
    GameObject& b = s.create_object("b", &a);
    // The target lies inside the source, so the subtree being copied gains a child during the
    // copy. The result is a > b > copy of a > copy of b, four objects in all.
    s.instantiate(a, &b);
    ASSERT_EQ(b.transform().child_count(), 1u);
    GameObject& copy = b.transform().child(0).game_object();
    EXPECT_EQ(copy.name(), "a");
    ASSERT_EQ(copy.transform().child_count(), 1u);
    EXPECT_EQ(copy.transform().child(0).child_count(), 0u) << "the copy does not contain itself";
    EXPECT_EQ(s.object_count(), 4u);
}

TEST(Transforms2, OnEnableDuringReparentingSeesTheFinalPose) {
    Lingerer::reset();
    Scene s;
    GameObject& holder = s.create_object("holder");
    holder.transform().set_position({100, 0, 0});
    GameObject& o = s.create_object("o", &holder);
    Lingerer& l = o.add_component<Lingerer>();
    holder.set_active(false);
    // The move keeps the world position, so the local offset must be rewritten before on_enable is
    // called from inside set_parent. The hook overwrites seen_at_enable, so the check below reads
    // the pose from this call.
    o.transform().set_parent(nullptr);  // wakes: it is active now
    EXPECT_NEAR(l.seen_at_enable.x, 100.0f, 1e-4f);
    EXPECT_NEAR(o.transform().position().x, 100.0f, 1e-4f);
}

}  // namespace
