// What a hit shows the player and changes nothing else: the hit marker round
// the crosshair (normal on a bunny's body, strong on its head and on the
// killing hit, from the rifle's shots and the axe's blade alike) and the
// bullet holes shots leave on surfaces (laid flat on them, fading, taken
// round a fixed ring, following a moving crate and gone with it, never on
// glass or a bunny). All on the real physics world.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/control_draw_list.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/decal.h"
#include "engine/render/render_system.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/killer_bunny.h"
#include "game/hits/bullet_holes.h"
#include "game/hits/hit_marker.h"
#include "game/hits/shoot_handle.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"
#include "game/weapons/crowbar_hit.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

// ---- the hit marker, in the default level with the player's own rifle and axe -------------

class HitMarkerInTheDefaultLevel : public HitsFixture {
protected:
    void SetUp() override {
        const LoadResult loaded = load_level_file(w.scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        player = w.scene.find_by_path("/Player");
        pivot = w.scene.find_by_path("/Player/AimPivot");
        view = w.scene.find_by_path("/Player/AimPivot/View");
        GameObject* hud = w.scene.find_by_path("/Player/AimPivot/View/Hud");
        ASSERT_TRUE(player && pivot && view && hud);
        pc = player->get_component<polygon_fps_controller>();
        marker = hud->get_component<hit_marker>();
        bunny = w.scene.find_by_path("/Bunnies/Bunny 1");
        ASSERT_TRUE(pc && marker && bunny);
        k = bunny->get_component<killer_bunny>();
        ASSERT_NE(k, nullptr);
        w.frames(2);
    }
    void aim_at(const Vector3& target) {
        const Vector3 d = target - view->transform().position();
        const float deg = 180.0f / 3.14159265f;
        player->transform().set_rotation(Quaternion::euler({0, std::atan2(d.x, d.z) * deg, 0}));
        const float pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) * deg;
        pc->saved_roation_X = pitch;
        pivot->transform().set_local_euler_angles({pitch, 0, 0});
    }
    // Holds fire at the zone `path` of the bunny until the marker shows (at
    // most `frames` frames); whether it showed.
    bool fire_until_marked(const std::string& path, int frames = 60) {
        GameObject* zone = w.scene.find_by_path(path);
        EXPECT_NE(zone, nullptr) << path;
        if (!zone) return false;
        // From 4 m to the bunny's side, where the rifle's spread stays on a head and the head is clear of the body.
        const Vector3 at = zone->transform().position();
        player->transform().set_position({at.x - 4, 0.02f, at.z});
        w.scene.service<InputSystem>().push_mouse_button(0, true);
        bool shown = false;
        for (int i = 0; i < frames && !shown; ++i) {
            aim_at(zone->transform().position());
            w.frames(1);
            shown = marker->time_left > 0;
        }
        w.scene.service<InputSystem>().push_mouse_button(0, false);
        return shown;
    }
    // The marker's shapes on a 1280 x 720 screen with 20-unit text.
    std::vector<ControlShape> drawn() const {
        ControlDrawList list;
        list.begin({1280, 720}, {1280, 720}, 20);
        marker->draw(list);
        return list.shapes();
    }
    static float reach(const std::vector<ControlShape>& shapes) {
        float r = 0;
        for (const ControlShape& s : shapes)
            r = std::max({r, (s.a - Vector2{640, 360}).magnitude(), (s.b - Vector2{640, 360}).magnitude()});
        return r;
    }

    EffectScene w;
    GameObject *player = nullptr, *pivot = nullptr, *view = nullptr, *bunny = nullptr;
    polygon_fps_controller* pc = nullptr;
    hit_marker* marker = nullptr;
    killer_bunny* k = nullptr;
};

TEST_F(HitMarkerInTheDefaultLevel, AShotOnTheBodyShowsTheNormalMarkerOnTheHeadTheStrongOne) {
    struct Case {
        const char* zone;
        bool strong;
    };
    const Case cases[] = {{"/Bunnies/Bunny 1/Body", false}, {"/Bunnies/Bunny 2/Body/Head", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        marker->time_left = 0;
        ASSERT_TRUE(fire_until_marked(c.zone)) << "no marker";
        EXPECT_EQ(marker->strong, c.strong);
        // Four dark edges, then the four ticks over them.
        const std::vector<ControlShape> all = drawn();
        ASSERT_EQ(all.size(), 8u);
        const std::vector<ControlShape> shapes(all.begin() + 4, all.end());
        for (size_t i = 0; i < all.size(); ++i) {
            const ControlShape& s = all[i];
            EXPECT_EQ(s.kind, ControlShape::Kind::line);
            // Round the middle of the view, leaving it clear.
            EXPECT_GT((s.a - Vector2{640, 360}).magnitude(), 2.0f);
            if (i < 4) {
                EXPECT_EQ(s.color.r + s.color.g + s.color.b, 0.0f) << "an edge";
                EXPECT_GT(s.thickness, all[i + 4].thickness) << "round its tick";
            } else {
                // Red for the strong marker, white for the normal one.
                EXPECT_GT(s.color.r, 0.9f);
                EXPECT_EQ(s.color.g < 0.5f, c.strong);
            }
        }
        const float expected = marker->size * 20 * (c.strong ? marker->strong_scale : 1);
        EXPECT_NEAR(reach(shapes), expected, 0.5f) << "the strong marker is larger";
        // It goes after its time, in real time.
        w.frames(static_cast<int>(std::ceil(marker->duration / k_dt)) + 1);
        EXPECT_TRUE(drawn().empty());
    }
}

TEST_F(HitMarkerInTheDefaultLevel, TheKillingShotShowsTheStrongMarkerAndADeadBunnyNone) {
    GameObject* torso = w.scene.find_by_path("/Bunnies/Bunny 1/Body");
    assault57* rifle = w.scene.find_by_path("/Player/AimPivot/Assault57")->get_component<assault57>();
    ASSERT_TRUE(torso && rifle);
    w.scene.service<InputSystem>().push_mouse_button(0, true);
    bool strong_before_death = false;
    for (int frame = 0; frame < 600 && !k->already_died; ++frame) {
        aim_at(torso->transform().position());
        w.frames(1);
        if (!k->already_died) strong_before_death |= marker->strong && marker->time_left > 0;
    }
    ASSERT_TRUE(k->already_died);
    EXPECT_FALSE(strong_before_death) << "body hits before the kill are normal";
    EXPECT_TRUE(marker->strong && marker->time_left > 0) << "the kill is strong";
    // Shots on the fallen bunny show nothing.
    w.frames(20);
    marker->time_left = 0;
    for (int frame = 0; frame < 30; ++frame) {
        aim_at(torso->transform().position());
        w.frames(1);
        EXPECT_EQ(marker->time_left, 0.0f) << "frame " << frame;
    }
    w.scene.service<InputSystem>().push_mouse_button(0, false);
}

TEST_F(HitMarkerInTheDefaultLevel, TheAxesBlowShowsItTooAndBuzzes) {
    GameObject* blade_obj = w.scene.find_by_path("/Player/AimPivot/FireAxe/Model/BladeHit");
    ASSERT_NE(blade_obj, nullptr);
    crowbar_hit* blade = blade_obj->get_component<crowbar_hit>();
    ASSERT_NE(blade, nullptr);
    blade_obj->set_active(true);  // as in a swing's hit window; no physics step runs meanwhile
    struct Case {
        const char* zone;
        bool strong;
    };
    for (const Case& c : {Case{"/Bunnies/Bunny 1/Body", false}, Case{"/Bunnies/Bunny 2/Body/Head", true}}) {
        SCOPED_TRACE(c.zone);
        GameObject* zone = w.scene.find_by_path(c.zone);
        ASSERT_NE(zone, nullptr);
        marker->time_left = 0;
        marker->strong = false;
        InputSystem& input = w.scene.service<InputSystem>();
        input.take_vibration();
        blade->blow(*zone->get_component<Collider>(), zone->transform().position());
        EXPECT_GT(marker->time_left, 0.0f);
        EXPECT_EQ(marker->strong, c.strong);
        // The phone buzzes with the blow, the longer for a head's hit.
        EXPECT_FLOAT_EQ(input.take_vibration(), c.strong ? 0.05f : 0.035f);
    }
}

// ---- bullet holes, in a yard built here -----------------------------------------------------

using BulletHoles = HitsFixture;

// A yard with every effect pool, the queue, and the holes beside the pools:
// a ring of `pool` copies of a 0.1 m hole showing 1 s and fading over 1 s.
struct Yard : EffectScene {
    shoot_handle* queue = nullptr;
    bullet_holes* holes = nullptr;

    explicit Yard(int pool = 3) {
        every_particle_pool();
        GameObject& hole = scene.create_template("Hole");
        auto& decal = hole.add_component<Decal>();
        decal.size = 0.1f;
        auto m = std::make_shared<Material>();
        m->blend = BlendMode::transparent;
        decal.material = Asset<Material>("hole", m);
        holes = &pools().game_object().add_component<bullet_holes>();
        holes->hole = Ref<GameObject>(hole);
        holes->pool_size = pool;
        holes->fade_after = 1;
        holes->fade_time = 1;
        queue = &scene.create_object("ShootHandle").add_component<shoot_handle>();
        frames(1);
    }
    GameObject& box(const std::string& tag, const Vector3& at, bool loose = false) {
        GameObject& o = static_box("Box " + tag, at, {1, 1, 1}, tag);
        if (loose) o.add_component<RigidBody>().set_mass(1);
        return o;
    }
    // The shown holes, in ring order.
    std::vector<const GameObject*> shown() const {
        std::vector<const GameObject*> out;
        for (const bullet_holes::Slot& s : holes->slots())
            if (const GameObject* o = s.object.get(); o && o->active_in_hierarchy()) out.push_back(o);
        return out;
    }
    const bullet_holes::Slot& slot(int i) const { return holes->slots()[static_cast<size_t>(i)]; }
};

TEST_F(BulletHoles, AShotLeavesAHoleFlatOnTheSurfacesThatKeepThemOnly) {
    struct Case {
        const char* tag;
        bool hole;
    };
    const Case cases[] = {{"stone", true}, {"", true},      {"dirt", true},   {"wood", true},
                          {"metall", true}, {"glass", false}, {"body", false}, {"Player", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tag \"") + c.tag + "\"");
        Yard y;
        GameObject& wall = y.box(c.tag, {0.3f, 1, 5});
        if (std::string(c.tag) == "body") wall.add_component<bunny_receive_dmg>();
        y.queue->shoot({0, 1, 0}, {0, 0, 1}, 10);
        y.frames(1);
        const std::vector<const GameObject*> shown = y.shown();
        ASSERT_EQ(shown.size(), c.hole ? 1u : 0u);
        if (!c.hole) continue;
        // On the face the shot met, its face turned back toward the shooter.
        expect_near(shown[0]->transform().position(), {0, 1, 4.5f}, 1e-3f, "place");
        expect_near(shown[0]->transform().rotation() * Vector3::forward(), {0, 0, -1}, 1e-3f, "facing");
    }
}

TEST_F(BulletHoles, AHoleFadesOutAndTheRingReusesTheOldestAfterItsSize) {
    Yard y(3);
    y.box("stone", {0, 1, 5});
    RenderSystem& rs = y.scene.service<RenderSystem>();
    auto backend = std::make_shared<NullRenderBackend>();
    rs.set_backend(backend);
    y.scene.create_object("Camera").add_component<Camera>();
    y.queue->shoot({0, 1, 0}, {0, 0, 1}, 10);
    // Full for fade_after, then fainter step by step, then put away.
    struct Step {
        float at;     // seconds after the shot
        float alpha;  // of the material it draws with; -1: not drawn
    };
    float t = 0;
    for (const Step& s : {Step{0.5f, 1}, Step{1.52f, 0.5f}, Step{1.9f, 0.125f}, Step{2.1f, -1}}) {
        SCOPED_TRACE(s.at);
        for (; t < s.at - 1e-4f; t += k_dt) y.frames(1);
        if (s.alpha < 0) {
            EXPECT_TRUE(y.shown().empty());
            EXPECT_TRUE(backend->last.decals.empty());
            continue;
        }
        ASSERT_EQ(y.shown().size(), 1u);
        ASSERT_EQ(backend->last.decals.size(), 1u);
        EXPECT_NEAR(backend->last.decals[0].material->color.a, s.alpha, 1e-3f);
    }
    // Four shots along the wall: the fourth takes the first hole's slot.
    const float xs[] = {-0.3f, -0.1f, 0.1f, 0.3f};
    for (float x : xs) y.queue->shoot({x, 1, 0}, {0, 0, 1}, 10);
    y.frames(1);
    ASSERT_EQ(y.shown().size(), 3u);
    // The first hole went into slot 0, so these take 1, 2, 0 and then 1 again.
    EXPECT_NEAR(y.slot(0).object->transform().position().x, 0.1f, 1e-3f);
    EXPECT_NEAR(y.slot(1).object->transform().position().x, 0.3f, 1e-3f);
    EXPECT_NEAR(y.slot(2).object->transform().position().x, -0.1f, 1e-3f);
    EXPECT_EQ(y.slot(0).fade_step, 0) << "a reused hole starts full";
}

TEST_F(BulletHoles, AHoleOnACrateFollowsItAndGoesWithIt) {
    struct Case {
        const char* name;
        bool destroy;  // destroyed, else switched off (a broken prop's pieces stay)
    };
    for (const Case& c : {Case{"destroyed", true}, Case{"switched off", false}}) {
        SCOPED_TRACE(c.name);
        Yard y;
        y.box("stone", {0, -0.5f, 0});  // the ground
        GameObject& crate = y.box("wood", {0, 3, 5}, true);
        y.queue->shoot({0, 3.2f, 0}, {0, 0, 1}, 10);
        y.frames(1);
        ASSERT_EQ(y.shown().size(), 1u);
        const GameObject& hole = *y.shown()[0];
        const Vector3 local = crate.transform().inverse_transform_point(hole.transform().position());
        y.frames(60);  // fallen and tumbled onto the ground
        ASSERT_LT(crate.transform().position().y, 1.0f) << "the crate fell";
        expect_near(crate.transform().inverse_transform_point(hole.transform().position()), local, 2e-3f, "on the crate");
        expect_near(hole.transform().rotation() * Vector3::forward(), crate.transform().rotation() * Vector3{0, 0, -1}, 2e-3f,
                    "turned with it");
        if (c.destroy) y.scene.destroy(crate);
        else crate.set_active(false);
        y.frames(1);
        EXPECT_TRUE(y.shown().empty());
        if (!c.destroy) {
            crate.set_active(true);
            y.frames(1);
            EXPECT_TRUE(y.shown().empty()) << "a put-away hole stays away";
        }
    }
}

// A level's faulty holes: one warning at the component's line, and shots go
// on resolving with no hole shown.
TEST_F(BulletHoles, ALevelsFaultyHolesAreWarnedAtItsLineAndShotsGoOn) {
    struct Case {
        const char* what;
        const char* fields;  // of the bullet_holes
        const char* warning;
    };
    const Case cases[] = {
        {"no hole", R"("pool_size": 4)", "bullet_holes: hole is empty; shots leave no holes"},
        {"a hole without a decal", R"("hole": "#Bare", "pool_size": 4)",
         "bullet_holes: hole (#Bare) has no Decal on it or below it; shots leave no holes"},
        {"an empty ring", R"("hole": "#Hole", "pool_size": 0)", "bullet_holes: pool_size is 0; shots leave no holes"},
        {"a ring too large", R"("hole": "#Hole", "pool_size": 1000)",
         "bullet_holes.pool_size: is 1000; expected 0 to 256 (it is held there)"},
        {"a fade below 0", R"("hole": "#Hole", "fade_time": -1)",
         "bullet_holes.fade_time: is -1 s; expected at least 0 s (the holes go without fading)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectScene w;
        const std::string text = std::string(R"({
  "templates": [{"name": "Hole", "components": [{"type": "Decal", "size": 0.1}]}, {"name": "Bare"}],
  "objects": [
    {"name": "E", "tag": "rycle",
     "components": [{"type": "recyle_inst"}, {"type": "bullet_holes", )") + c.fields + R"(}]},
    {"name": "ShootHandle", "components": [{"type": "shoot_handle"}]},
    {"name": "Wall", "tag": "stone", "position": [0, 1, 5], "components": [{"type": "BoxCollider"}]}]})";
        const LoadResult r = load_level_text(w.scene, text, "holes.json");
        ASSERT_TRUE(r.ok) << r.error;
        std::string all;
        int found = 0;
        for (const std::string& warning : r.warnings) {
            all += warning + "\n";
            found += warning.find(std::string("holes.json:5: /E: ") + c.warning) != std::string::npos;
        }
        EXPECT_EQ(found, 1) << all;
        w.frames(1);
        auto* queue = w.scene.find_by_path("/ShootHandle")->get_component<shoot_handle>();
        for (int k = 0; k < 3; ++k) queue->shoot({0, 1, 0}, {0, 0, 1}, 10);
        w.frames(1);
        const bullet_holes& holes = *w.scene.find_by_path("/E")->get_component<bullet_holes>();
        int shown = 0;
        for (const bullet_holes::Slot& s : holes.slots()) shown += s.object && s.object->active_in_hierarchy();
        EXPECT_LE(shown, 3) << "never more than the shots";
        EXPECT_LE(holes.slots().size(), 256u) << "the ring is held to its bound";
    }
}

}  // namespace
