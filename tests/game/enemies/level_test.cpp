// The bunnies of the default level: the template's ragdoll (from
// levels/lib/bunny.json) is whole, the bunnies placed in the yard are copies
// of it, the registries and the spawner are there.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/level/field_list.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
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

}  // namespace
}  // namespace warren::test
