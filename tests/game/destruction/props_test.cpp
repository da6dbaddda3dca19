// Props that break and burn, petrol cans and the fireballs they throw, on a
// real physics floor.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/destruction/destruction_world.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"

namespace warren::test {
namespace {

// Seconds from the first frame until `pred` holds (at most `limit`), -1 if never.
template <class Pred>
float seconds_until(DestructionWorld& w, Pred pred, float limit) {
    for (int i = 0; i * k_frame <= limit; ++i) {
        if (pred()) return i * k_frame;
        w.scene.frame(k_frame);
    }
    return -1;
}

TEST(Props, HealthAndBurnTable) {
    // The burn takes 100 a cycle of a frame plus a second and breaks at 0 or
    // below; damage breaks only below 0; the skins go burnt once health is
    // below half the start (integer halving).
    struct Case {
        const char* what;
        int32_t health, dmg;
        bool fire;
        int burnt_in_cycle;  // 0: never within the run
        int breaks_after_cycles;  // 0: broken by the damage itself; -1: never within the run
    };
    const Case cases[] = {
        {"start 50, fireball of 0", 50, 0, true, 1, 1},
        {"exactly 0 from damage", 10, 10, false, 0, -1},
        {"below 0 from damage", 10, 11, false, 0, 0},
        {"exactly 0 from burning", 100, 0, true, 1, 1},
        {"150 burns twice, burnt at 50", 150, 0, true, 1, 2},
        {"300: 200 is not below 150, 100 is", 300, 0, true, 2, 3},
        {"broken by the hit that lights it", 5, 6, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestructionWorld w;
        Prop p = w.prop("wood", c.health, {0, 0.5f, 0});
        const Ref<GameObject> root(p.root);
        w.frames(1);  // started: health is taken from current_health
        p.ds->Receive_DMG(c.dmg, c.fire);
        if (c.breaks_after_cycles == 0) {
            w.frames(1);
            EXPECT_FALSE(root);
            continue;
        }
        const float burnt_at = seconds_until(w, [&] { return DestructionWorld::burnt_skin(*p.skin, w.burnt); }, 4.5f);
        if (c.burnt_in_cycle == 0) EXPECT_LT(burnt_at, 0);
        else EXPECT_EQ(static_cast<int>(std::floor(burnt_at / 1.02f)) + 1, c.burnt_in_cycle) << burnt_at;
        if (c.fire && root) { EXPECT_TRUE(p.fire->active_self()) << "the fire shows from the first cycle"; }
        const float gone_at = seconds_until(w, [&] { return !root; }, 4.5f);
        if (c.breaks_after_cycles < 0) {
            EXPECT_LT(gone_at, 0);
            EXPECT_EQ(p.ds->current_health, 0);
        } else {
            // Each cycle is a frame and a second; the break is at the end of the last.
            const float total = gone_at + (burnt_at >= 0 ? burnt_at : 0);
            EXPECT_NEAR(total, c.breaks_after_cycles * 1.02f, 0.05f * c.breaks_after_cycles);
        }
    }
}

TEST(Props, ASecondFireHitStartsNoSecondBurn) {
    DestructionWorld w;
    Prop p = w.prop("wood", 1000, {0, 0.5f, 0});
    w.frames(1);
    p.ds->Receive_DMG(0, true);
    w.frames(10);
    p.ds->Receive_DMG(0, true);
    p.ds->Receive_DMG(0, true);
    w.frames(60);  // 1.4 s: two cycles have taken their 100
    EXPECT_EQ(p.ds->current_health, 800);
    EXPECT_TRUE(p.ds->burning());
}

TEST(Props, ABreakLeavesPiecesBurntOnlyWhenItWasBurning) {
    for (const bool burning : {false, true}) {
        SCOPED_TRACE(burning ? "burnt down" : "shot apart");
        DestructionWorld w;
        Prop p = w.prop("wood", 60, {0, 1.5f, 0}, false);
        const Ref<GameObject> root(p.root), piece(p.piece);
        w.frames(1);
        w.audio().clear_events();
        p.ds->Receive_DMG(burning ? 0 : 61, burning);
        if (!burning) p.ds->Destroyy();  // a blow in the frame it broke: no second break
        seconds_until(w, [&] { return !root; }, 3);
        ASSERT_FALSE(root);
        ASSERT_TRUE(piece) << "a dropped piece stays when the prop goes";
        EXPECT_TRUE(p.piece->active_in_hierarchy());
        EXPECT_EQ(p.piece->transform().parent(), nullptr);
        EXPECT_EQ(DestructionWorld::burnt_skin(*p.piece, w.burnt), burning);
        EXPECT_EQ(w.audio().count(AudioEvent::Kind::one_shot, "crack"), 1u);
        const float y0 = p.piece->transform().position().y;
        w.frames(50);
        EXPECT_LT(p.piece->transform().position().y, y0 - 0.3f) << "the piece is a body of its own and falls";
    }
}

TEST(Props, StraightStartCanExplodesByItselfAndAgainPushingEveryFireball) {
    DestructionWorld w;
    w.scene.random().set_seed(5);
    petrol_can& can = w.can({0, 20, 0}, 3, true, 60);
    const Ref<GameObject> can_obj(can.game_object());
    w.frames(1);
    EXPECT_TRUE(can.fireballs().empty()) << "the explosion waits 0.05 s";
    w.frames(4);
    ASSERT_EQ(can.fireballs().size(), 3u);
    EXPECT_TRUE(can_obj);
    EXPECT_EQ(w.audio().count(AudioEvent::Kind::play, "boom"), 1u);
    for (const Ref<GameObject>& b : can.fireballs()) {
        const Vector3 d = b->transform().position() - Vector3{0, 20, 0};
        EXPECT_LE(std::fabs(d.x), 1.5f);
        EXPECT_EQ(b->get_component<timer_destroy>()->ticks, 200);
    }
    w.frames(5);
    // Free fall alone changes the first fireballs' velocity by g dt a step;
    // the second blast pushes them again, away from the can.
    std::vector<Vector3> before;
    for (const Ref<GameObject>& b : can.fireballs()) before.push_back(DestructionWorld::sphere_of(*b)->velocity());
    can.explosion_on();
    EXPECT_EQ(can.fireballs().size(), 6u);
    w.frames(1);
    float pushed = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Vector3 dv = DestructionWorld::sphere_of(*can.fireballs()[i])->velocity() - before[i];
        pushed += std::sqrt(dv.x * dv.x + dv.z * dv.z) + std::fabs(dv.y + 9.81f * k_frame);
    }
    EXPECT_GT(pushed, 0.5f);
    EXPECT_TRUE(can_obj) << "a Straight_start can stays";
    EXPECT_EQ(w.audio().count(AudioEvent::Kind::play, "boom"), 2u);
}

TEST(Props, FireballCountOfZeroOrLessStillSoundsAndRemovesAnOrdinaryCan) {
    for (const int32_t count : {0, -3}) {
        SCOPED_TRACE(count);
        DestructionWorld w;
        petrol_can& can = w.can({0, 0.2f, 0}, count, false);
        const Ref<GameObject> can_obj(can.game_object());
        w.frames(1);
        can.explosion_on();
        can.explosion_on();  // a second call in the frame it goes finds it gone
        EXPECT_TRUE(can.fireballs().empty());
        w.frames(1);
        EXPECT_FALSE(can_obj);
        EXPECT_EQ(w.audio().count(AudioEvent::Kind::play, "boom"), 1u);
    }
}

// A blast is felt in the hand when it is near the view, harder the nearer;
// one far away, or any with no camera, is not.
TEST(Props, ABlastNearTheViewVibrates) {
    struct Case { float distance; bool felt; };
    float nearer = 0;
    for (const Case c : {Case{30, false}, Case{8, true}, Case{2, true}}) {
        SCOPED_TRACE(c.distance);
        DestructionWorld w;
        GameObject& view = w.scene.create_object("View");
        view.set_tag(k_main_camera_tag);
        view.add_component<Camera>();
        petrol_can& can = w.can({c.distance, 0.2f, 0}, 1, false);
        w.frames(1);
        InputSystem& input = w.scene.service<InputSystem>();
        input.take_vibration();
        can.explosion_on();
        const float buzz = input.take_vibration();
        EXPECT_EQ(buzz > 0, c.felt);
        if (c.felt) {
            EXPECT_GT(buzz, nearer) << "nearer, harder";
            nearer = buzz;
        }
    }
}

TEST(Props, FireballTouchTable) {
    // A fireball dropped onto something of each tag.
    struct Case {
        const char* tag;
        bool trigger;
        bool ball_stays, ball_kinematic;
        const char* effect;  // "burns", "breaks", "explodes", "none"
    };
    const Case cases[] = {
        {"wood", false, false, true, "burns"},
        {"glass", false, true, true, "breaks"},
        {"glass", true, true, true, "breaks"},
        {"petrol", false, false, true, "explodes"},
        {"fireball", false, true, false, "none"},
        {"Untagged", false, true, true, "none"},
        {"wood", true, false, true, "burns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tag << (c.trigger ? " (trigger fireball)" : ""));
        DestructionWorld w;
        Ref<GameObject> target;
        Prop p;
        if (std::string(c.tag) == "petrol") {
            target = Ref<GameObject>(w.can({0, 0.2f, 0}, 2, false).game_object());
        } else if (std::string(c.tag) == "wood" || std::string(c.tag) == "glass") {
            p = w.prop(c.tag, 1000, {0, 0.5f, 0}, false);
            target = Ref<GameObject>(p.root);
        } else {
            GameObject& box = w.scene.create_object("Box");
            box.set_tag(c.tag);
            box.transform().set_position({0, 0.5f, 0});
            box.add_component<BoxCollider>();
            target = Ref<GameObject>(box);
        }
        w.frames(1);
        GameObject& ball = w.drop_fireball({0, 1.4f, 0}, c.trigger);
        RigidBody* rb = DestructionWorld::sphere_of(ball);
        const Ref<GameObject> ball_ref(rb->game_object());  // the object with the flame_script
        w.frames(30);
        EXPECT_EQ(static_cast<bool>(ball_ref), c.ball_stays);
        if (ball_ref) {
            EXPECT_EQ(rb->is_kinematic(), c.ball_kinematic);
            if (c.ball_kinematic) { EXPECT_NEAR(rb->game_object().transform().position().y, 1.1f, 0.1f) << "it stops where it touched"; }
        }
        const std::string effect = c.effect;
        if (effect == "burns") {
            ASSERT_TRUE(target);
            EXPECT_TRUE(p.ds->burning());
            EXPECT_EQ(p.ds->current_health, 1000 - 30 - 100);
        } else if (effect == "breaks" || effect == "explodes") {
            EXPECT_FALSE(target);
        } else {
            EXPECT_TRUE(target);
        }
    }
}

TEST(Props, ACanSetsOffTheNextThroughItsFireballs) {
    DestructionWorld w;
    w.scene.random().set_seed(3);
    petrol_can& first = w.can({0, 0.2f, 0}, 12, false, 0);
    // The next can stands where the first one's fireballs come down.
    const Ref<GameObject> second(w.can({0, 0.2f, 0}, 4, false, 0).game_object());
    w.frames(1);
    first.explosion_on();
    w.frames(60);
    EXPECT_FALSE(second) << "fireballs falling on the next can set it off";
    EXPECT_EQ(w.audio().count(AudioEvent::Kind::play, "boom"), 2u);
}

}  // namespace
}  // namespace warren::test
