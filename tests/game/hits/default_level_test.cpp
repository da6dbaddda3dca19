// The default level's effects: it loads without a warning, every pool is
// full of copies of its effect template, the probe finds the tagged wall,
// ground, crate, barrel and window and shows each one's own effect there,
// and the blood spray's key throws its drops.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/input_system.h"
#include "engine/level/field_list.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
#include "engine/render/camera.h"
#include "game/hits/debug_hit_effects.h"
#include "game/hits/spawn_blood.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;
using nlohmann::json;

namespace {

// googletest builds a fresh fixture for each test, so each has its own scene with the level loaded
// anew, and an effect shown or a drop thrown in one test is not there in the next. A fatal failure
// in SetUp keeps the test body from running, which is why the bodies use pools without checking
// it.
class DefaultLevel : public HitsFixture {
protected:
    void SetUp() override {
        loaded = load_level_file(w.scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        pools = w.scene.find_with_tag(k_effect_pools_tag)->get_component<recyle_inst>();
        ASSERT_NE(pools, nullptr);
    }
    GameObject& at(const std::string& path) {
        GameObject* o = w.scene.find_by_path(path);
        if (!o) ADD_FAILURE() << "no " << path;
        return *o;
    }
    EffectScene w;
    LoadResult loaded;
    recyle_inst* pools = nullptr;
};

// What a level sets of an object and its hierarchy: tag, layer, and each
// component's designer fields, with references into itself written from its
// own root (so a copy and its template compare equal). `root` is the
// reference text of the hierarchy's root ("@/Effects/Metal 1", "#MetalHit").
json designer_view(const GameObject& o, const std::string& root) {
    const std::string& root_path = root;
    json out = {{"tag", o.tag()}, {"layer", o.layer()}};
    for (const auto& c : o.components()) {
        const json dumped = dump_component(*c);
        json fields = json::object();
        // Fields of any other role are left out, so the comparison covers what a level sets and
        // not what a component holds for itself.
        for (const FieldSlot& f : fields_of(*c))
            if (f.role == FieldRole::design) fields[f.name] = dumped.at("fields").at(f.name);
        // With the root "@/Effects/Metal 1" a reference "@/Effects/Metal 1/Lamp" becomes
        // "<self>/Lamp", and under the root "#MetalHit" the text "#MetalHit/Lamp" becomes the
        // same. The slash in the search keeps "Metal 1" from matching inside "Metal 10". The loop
        // ends because the replacement does not contain the text searched for.
        std::string text = fields.dump();
        for (size_t p; (p = text.find(root_path + "/")) != std::string::npos;) text.replace(p, root_path.size(), "<self>");
        out["components"].push_back({{"type", c->type_name()}, {"fields", json::parse(text)}});
    }
    for (const Transform* k : o.transform().children()) {
        // The top root is passed down unchanged, so a child's references are also shortened from
        // the top of the hierarchy and not from the child. Name and local position are recorded
        // for children only: the root of a copy has a name and a place of its own, while its parts
        // must match the template's.
        json kid = designer_view(k->game_object(), root_path);
        kid["name"] = k->game_object().name();
        kid["position"] = dump_object(k->game_object()).at("local_position");
        out["children"].push_back(kid);
    }
    return out;
}

TEST_F(DefaultLevel, LoadsWithoutWarnings) {
    for (const std::string& warning : loaded.warnings) ADD_FAILURE() << warning;
}

TEST_F(DefaultLevel, EveryPoolIsFullOfCopiesOfItsEffect) {
    struct Case {
        const char* pool;
        // Pointers to members let one loop read whichever pool and counter the row names.
        std::vector<Ref<GameObject>> recyle_inst::*elements;
        int32_t recyle_inst::*counter;
        const char* effect;  // the template
        size_t at_least;
    };
    const Case cases[] = {
        {"stone", &recyle_inst::stone_particles, &recyle_inst::stone_particles_count, "StoneHit", 8},
        {"dirt", &recyle_inst::dirt_particles, &recyle_inst::dirt_particles_count, "DirtHit", 6},
        {"wood", &recyle_inst::wood_particles, &recyle_inst::wood_particles_count, "WoodHit", 6},
        {"metall", &recyle_inst::metall_particles, &recyle_inst::metall_particles_count, "MetalHit", 6},
        {"glass", &recyle_inst::glass_particles, &recyle_inst::glass_particles_count, "GlassHit", 4},
        {"blood", &recyle_inst::blood_particle, &recyle_inst::blood__particle_count, "BloodHit", 6},
        {"decals", &recyle_inst::blood_decals, &recyle_inst::blood_decals_count, "BloodDecal", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        const auto& elements = pools->*c.elements;
        EXPECT_GE(elements.size(), c.at_least);
        // Counters are one-based, so 1 means that the first request shows the first element. The
        // probe test below relies on this when it expects "Stone 1", "Dirt 1" and so on.
        EXPECT_EQ(pools->*c.counter, 1);
        const GameObject* effect = w.scene.find_template(c.effect);
        ASSERT_NE(effect, nullptr) << c.effect;
        // Each side is viewed from its own reference text; with one text for both, references
        // inside the hierarchy would differ even in a true copy.
        const json expected = designer_view(*effect, reference_text(*effect));
        for (const Ref<GameObject>& e : elements) {
            ASSERT_TRUE(e);
            EXPECT_EQ(designer_view(*e, reference_text(*e)), expected) << e->path() << " is not a copy of " << effect->path();
        }
    }
    const GameObject* spray = w.scene.find_template("BloodSpray");
    ASSERT_NE(spray, nullptr);
    // The spray stands outside the pools, so it is found by its path and compared with its
    // template in the same way.
    EXPECT_EQ(designer_view(at("/Blood Spray"), reference_text(at("/Blood Spray"))), designer_view(*spray, reference_text(*spray)));
}

TEST_F(DefaultLevel, TheProbeShowsEachTaggedSurfacesOwnEffect) {
    struct Case {
        const char* surface;
        Vector3 eye, look;
        const char* effect;  // the first element of the pool that should show
    };
    // Each row aims at a different kind of surface and so at a different pool. No element is used
    // twice, and the position read before each probe is still its resting place.
    const Case cases[] = {
        {"/Level/Walls/West", {-15, 1.5f, 5}, {-1, 0, 0}, "/Effects/Stone 1"},
        {"/Level/Ground", {0, 1.6f, -10}, {0, -1, 0.3f}, "/Effects/Dirt 1"},
        {"/Level/Crates/Crate 5/WoodCrate", {5.5f, 0.5f, -7}, {0, 0, 1}, "/Effects/Wood 1"},
        {"/Level/Crates/Barrel 3", {8, 0.45f, -8}, {0, 0, 1}, "/Effects/Metal 1"},
        {"/Level/House/Windows/Front Right/WindowPane/Glass", {-6.5f, 1.5f, -3}, {0, 0, 1}, "/Effects/Glass 1"},
    };
    w.frames(3);
    auto* probe = at("/Debug Hits").get_component<debug_hit_effects>();
    ASSERT_NE(probe, nullptr);
    Camera* cam = Camera::main(w.scene);
    ASSERT_NE(cam, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        // No frame runs between moving the camera and probing, so the probe must work from the
        // camera's pose at the moment of the call.
        cam->transform().set_position_and_rotation(c.eye, Quaternion::look_rotation(c.look));
        const GameObject& effect = at(c.effect);
        const Vector3 before = effect.transform().position();
        ASSERT_TRUE(probe->probe());
        const Vector3 hit = effect.transform().position();
        EXPECT_GT((hit - before).magnitude(), 1) << "moved to the hit";
        // The look is normalized because the bound is on a cosine, and the ground row's look is
        // about 1.04 long. An effect facing straight up there gives about -0.96. The bound of -0.2
        // leaves room for surfaces met at a slant.
        EXPECT_LT(Vector3::dot(effect.transform().forward(), c.look.normalized()), -0.2f) << "facing back at the eye";
        EXPECT_TRUE(effect.get_component<ParticleSystem>()->is_playing());
        RaycastHit check;
        // A separate ray from the same eye checks the row itself. If something in the level comes
        // to stand in front of the surface, the object check below fails and shows that the row's
        // eye or look has to change.
        ASSERT_TRUE(PhysicsWorld::of(w.scene).raycast(c.eye, c.look, check));
        EXPECT_EQ(check.game_object, &at(c.surface)) << "the ray meets the surface first";
        expect_near(hit, check.point, 1e-3f, "at the point the ray meets it");
    }
}

TEST_F(DefaultLevel, KeyBThrowsTheBloodSpraysDrops) {
    const auto& drops = at("/Blood Spray").get_component<spawn_blood>()->blood_boxes;
    ASSERT_FALSE(drops.empty());
    for (const Ref<GameObject>& d : drops) EXPECT_FALSE(d->active_self()) << "waiting for the spray";
    w.frames(2);
    // The key goes in after two frames with the drops still waiting, and the single frame that
    // follows must be enough to activate every drop.
    w.scene.service<InputSystem>().push_key(Key::b, true);
    w.frames(1);
    for (const Ref<GameObject>& d : drops) {
        EXPECT_TRUE(d->active_self());
        EXPECT_EQ(d->tag(), "blood") << "drops never take decals";
    }
    w.frames(20);
    float furthest = 0;
    // Twenty frames of 0.02 s are 0.4 s of flight. Only the largest distance counts, so one drop
    // beyond 0.5 is enough and the others may stay close.
    for (const Ref<GameObject>& d : drops) furthest = std::max(furthest, (d->transform().position() - at("/Blood Spray").transform().position()).magnitude());
    EXPECT_GT(furthest, 0.5f) << "thrown out of the spray";
}

}  // namespace
