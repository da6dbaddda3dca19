// The bunnies of the default level: the template's ragdoll (from
// levels/lib/bunny.json) is whole, the bunnies placed in the yard are copies
// of it, the registries and the spawner are there; a copy of it takes every
// hit on its head in the frame the head comes off, and none after.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/level/field_list.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
#include "game/hits/shoot_handle.h"
#include "game/weapons/crowbar_hit.h"
#include "tests/game/enemies/bunny_world.h"

namespace warren::test {
namespace {

using nlohmann::json;

struct DefaultLevel : ::testing::Test {
    Scene scene;
    LoadResult loaded;
    void SetUp() override {
        // The types have to be known before the load, since the level names its components by
        // type.
        BunnyWorld::register_types();
        loaded = load_level_file(scene, "levels/default.json");
        // A fatal failure here keeps the test body from running on a half-loaded scene. Warnings
        // do not fail the load; the first test looks through them itself.
        ASSERT_TRUE(loaded.ok) << loaded.error;
    }
};

// A component's designer fields as a level writes them, with references into
// its own bunny written from the bunny's root (so copies compare equal).
json designer_fields(Component& c, const std::string& root) {
    // The dump may hold other fields as well, such as running state; the loop below keeps those
    // with the design role.
    const json dumped = dump_component(c)["fields"];
    json out = json::object();
    for (const FieldSlot& f : fields_of(c))
        if (f.role == FieldRole::design) out[f.name] = dumped[f.name];
    std::string text = out.dump();
    // With root "@/Bunnies/A" the text "@/Bunnies/A/Body" becomes "<bunny>/Body", just as
    // "#KillerBunny/Body" does for the template. The search restarts from the front each time, so
    // it ends only because "<bunny>" does not contain the root; an empty root would never end.
    for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<bunny>");
    return json::parse(text);
}

// The object tree below `o`: each object's name, tag, activity and its components' designer fields.
json tree(GameObject& o, const std::string& root) {
    // Components and children go into arrays, so two trees are equal only if their order matches
    // too. `root` is passed down unchanged, as references are written from the bunny's root at
    // every depth.
    json comps = json::array();
    for (const auto& c : o.components()) comps.push_back({{"type", c->type_name()}, {"fields", designer_fields(*c, root)}});
    json kids = json::array();
    for (Transform* t : o.transform().children()) kids.push_back(tree(t->game_object(), root));
    // Rotation and scale are not written, so they take no part in the comparison.
    return {{"name", o.name()}, {"tag", o.tag()}, {"active", o.active_self()}, {"local_position", {o.transform().local_position().x, o.transform().local_position().y, o.transform().local_position().z}},
            {"components", comps}, {"children", kids}};
}

TEST_F(DefaultLevel, TheBunnyTemplateIsAWholeRagdollAndThePlacedBunniesAreCopiesOfIt) {
    // A warning reads "file:line: /path: type: message", so ": killer_bunny:" finds those about
    // that type. Warnings about types outside this list are let through.
    for (const std::string& w : loaded.warnings)
        for (const char* type : {"killer_bunny", "bunny_receive_dmg", "bunny_spawn", "timer_destroy", "MeshRenderer", "PoseDriver"})
            EXPECT_EQ(w.find(std::string(": ") + type + ":"), std::string::npos) << w;

    GameObject* tpl = scene.find_template("KillerBunny");
    ASSERT_NE(tpl, nullptr);
    killer_bunny* kb = tpl->get_component<killer_bunny>();
    ASSERT_NE(kb, nullptr);
    ASSERT_GE(kb->bones.size(), 2u);
    int heads = 0;
    for (const Ref<GameObject>& r : kb->bones) {
        ASSERT_TRUE(r);
        SCOPED_TRACE(r->path());
        EXPECT_TRUE(r->compare_tag("body"));
        EXPECT_NE(r->get_component<BoxCollider>(), nullptr);
        ASSERT_NE(r->get_component<RigidBody>(), nullptr);
        EXPECT_TRUE(r->get_component<RigidBody>()->is_kinematic());
        bunny_receive_dmg* zone = r->get_component<bunny_receive_dmg>();
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->bunny_main.get(), tpl);
        // The head's zone and the killer_bunny each hold references to the head's skins; both have
        // to name the same objects.
        if (zone->is_head) {
            ++heads;
            EXPECT_EQ(r.get(), kb->head.get());
            EXPECT_EQ(zone->main_bunny_skin.get(), kb->main_skin.get());
            EXPECT_EQ(zone->killer_buny_without_head.get(), kb->withoutHead_skin.get());
            EXPECT_TRUE(zone->If_head_then_parts);
            EXPECT_GT(zone->head_break_force, 0);
        } else {
            // Two booleans differ when exactly one is true. A torso directly under the root
            // without a joint passes, and so does a deeper bone with one; a jointed torso or a
            // loose limb fails.
            EXPECT_NE(r->get_component<Joint>() != nullptr, r->transform().parent() == &tpl->transform())
                << "every bone but the torso is jointed";
        }
    }
    EXPECT_EQ(heads, 1);
    ASSERT_TRUE(kb->Audio_spawn);
    EXPECT_NE(kb->Audio_spawn->get_component<AudioSource>(), nullptr);
    EXPECT_NE(kb->Audio_spawn->get_component<timer_destroy>(), nullptr);
    EXPECT_TRUE(kb->Bunny_sound);
    EXPECT_TRUE(kb->burning_skin);
    EXPECT_FALSE(kb->fire_burning->active_self());
    EXPECT_FALSE(kb->withoutHead_skin->active_self());

    GameObject* placed = scene.find_by_path("/Bunnies");
    ASSERT_NE(placed, nullptr);
    ASSERT_GE(placed->transform().child_count(), 2u);
    // References into a template start with "#" and its name, those into a placed object with "@"
    // and its path, so each tree is given its own root to replace.
    json expected = tree(*tpl, "#KillerBunny");
    // Index 0 relies on the killer_bunny being the first component. The field is erased on both
    // sides, or the trees would differ by a key.
    expected["components"][0]["fields"].erase("Bunny_sound");  // each its own call
    for (Transform* t : placed->transform().children()) {
        GameObject& b = t->game_object();
        SCOPED_TRACE(b.path());
        json got = tree(b, b.path().insert(0, "@"));
        // Name and place are the copy's own, so they are overwritten with the template's before
        // the comparison.
        got["name"] = expected["name"];
        got["local_position"] = expected["local_position"];
        got["components"][0]["fields"].erase("Bunny_sound");
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DefaultLevel, BunniesRegisterTheirHeadsAndTheSpawnerStandsOnTheNavigation) {
    GameObject* props = scene.find("props_active");
    ASSERT_NE(props, nullptr);
    find_destory_able_props* reg = props->get_component<find_destory_able_props>();
    ASSERT_NE(reg, nullptr);
    GameObject* spawner = scene.find("BunnySpawner");
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(spawner->get_component<bunny_spawn>(), nullptr);
    EXPECT_TRUE(spawner->get_component<bunny_spawn>()->start_bunny_spawn);
    ASSERT_GE(spawner->transform().child_count(), 2u);
    Navigation::of(scene).bake();  // before the capture: a slow bake says how far it got
    LogCapture log;
    for (int i = 0; i < 5; ++i) scene.frame(k_frame);
    // Equality also catches a head that registers twice, not just one that is missing.
    EXPECT_EQ(reg->objs_7.size(), scene.find_by_path("/Bunnies")->transform().child_count()) << "one head for each bunny";
    const NavMesh& mesh = Navigation::of(scene).mesh();
    for (Transform* point : spawner->transform().children()) {
        const Vector3 p = point->position();
        // The distance includes height, so a point floating above the mesh fails as well as one
        // beside it.
        EXPECT_LT(Vector3::distance(mesh.nearest(p).point, p), 0.3f) << point->game_object().path() << " is off the navigation";
    }
    // Covers the five frames alone, since the capture began after the bake.
    EXPECT_TRUE(log.lines.empty()) << log.text();
}


// ---- hits in the frame the head comes off ----------------------------------------------------

// A copy of the level's bunny template standing in the open, its head's
// strength 50: a hit of 30 takes the head off.
struct HeadCase {
    killer_bunny* kb = nullptr;
    GameObject* head = nullptr;
    Ref<bunny_receive_dmg> zone;
    Ref<BoxCollider> box;
};
HeadCase bunny_in_the_open(Scene& scene) {
    HeadCase h;
    GameObject* tpl = scene.find_template("KillerBunny");
    if (!tpl) return h;
    GameObject& b = scene.instantiate(*tpl, {6, 0, -8}, Quaternion::identity());
    h.kb = b.get_component<killer_bunny>();
    h.head = h.kb ? h.kb->head.get() : nullptr;
    if (!h.head) return h;
    h.zone = Ref<bunny_receive_dmg>(h.head->get_component<bunny_receive_dmg>());
    h.box = Ref<BoxCollider>(h.head->get_component<BoxCollider>());
    if (h.zone) h.zone->head_break_force = 50;
    return h;
}

// Whether a ray straight down from above the head meets the head.
bool ray_meets(Scene& scene, const GameObject& head) {
    RaycastHit hit;
    const Vector3 top = head.transform().position() + Vector3(0, 2, 0);
    return PhysicsWorld::of(scene).raycast(top, Vector3::down(), hit, 2.5f) && hit.game_object == &head;
}

// Runs a function in its physics-step hook: before the contacts of that step.
class StepHook : public Component {
    WARREN_COMPONENT(StepHook)
public:
    std::function<void()> fn;
    void fixed_update() override {
        if (fn) std::exchange(fn, nullptr)();
    }
};

TEST_F(DefaultLevel, TwoShotsOnTheHeadInOneFrameBothCountAndTheNextFrameMeetsNoHead) {
    HeadCase h = bunny_in_the_open(scene);
    ASSERT_TRUE(h.kb && h.head && h.zone && h.box);
    GameObject* handle = scene.find_by_path("/ShootHandle");
    ASSERT_NE(handle, nullptr);
    shoot_handle* shots = handle->get_component<shoot_handle>();
    ASSERT_NE(shots, nullptr);
    for (int i = 0; i < 3; ++i) scene.frame(k_frame);
    ASSERT_TRUE(ray_meets(scene, *h.head));
    ASSERT_EQ(h.kb->health, 100);

    LogCapture log;
    const Vector3 above = h.head->transform().position() + Vector3(0, 2, 0);
    shots->register_shoot(above, Vector3::down(), 30);
    shots->register_shoot(above, Vector3::down(), 30);
    scene.frame(k_frame);
    EXPECT_EQ(h.kb->health, -20) << "the first shot takes the head off (100 - 60), the second still meets it (40 - 60)";
    EXPECT_TRUE(h.kb->already_died);
    EXPECT_FALSE(h.zone) << "the zone goes at the end of the frame";
    EXPECT_FALSE(h.box) << "and so does its collider";
    EXPECT_FALSE(ray_meets(scene, *h.head)) << "from the next frame on rays no longer meet the head";
    EXPECT_FALSE(log.contains("has no bunny_receive_dmg")) << log.text();
}

TEST_F(DefaultLevel, ABladeMeetsAHeadThatCameOffEarlierInTheStepAndNotAfter) {
    HeadCase h = bunny_in_the_open(scene);
    ASSERT_TRUE(h.kb && h.head && h.zone && h.box);
    // The fire axe's blade: a trigger box on a kinematic body.
    GameObject& blade = scene.create_object("Blade");
    blade.transform().set_position(h.head->transform().position() + Vector3(3, 0, 0));
    blade.add_component<BoxCollider>().set_size({0.16f, 0.4f, 0.5f});
    blade.get_component<BoxCollider>()->set_trigger(true);
    blade.add_component<RigidBody>().set_kinematic(true);
    blade.add_component<crowbar_hit>().dmg = 25;
    StepHook& hook = scene.create_object("Hook").add_component<StepHook>();
    for (int i = 0; i < 3; ++i) scene.frame(k_frame);
    ASSERT_EQ(h.kb->health, 100);

    // Early in the step a hit takes the head off; the blade swings into it in that step.
    hook.fn = [&] {
        h.zone->take_dmg(30);
        blade.transform().set_position(h.head->transform().position());
    };
    scene.frame(k_frame);
    EXPECT_EQ(h.kb->health, 40 - 200) << "the blade's four times 25, doubled on the head, still reached the zone";
    EXPECT_TRUE(h.kb->already_died);
    EXPECT_FALSE(h.zone);
    EXPECT_FALSE(h.box);

    // From the next frame on the blade meets no head: swung out and in again.
    blade.transform().set_position(h.head->transform().position() + Vector3(3, 0, 0));
    scene.frame(k_frame);
    blade.transform().set_position(h.head->transform().position());
    scene.frame(k_frame);
    EXPECT_EQ(h.kb->health, -160);
    for (Collider* c : PhysicsWorld::of(scene).overlap_sphere(h.head->transform().position(), 0.05f))
        EXPECT_NE(&c->game_object(), h.head) << "nothing of the head is left to meet";
}

}  // namespace
}  // namespace warren::test
