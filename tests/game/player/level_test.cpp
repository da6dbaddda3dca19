// The player's part of the default level, loaded from a level file on a
// floor of its own and played headless with scripted input: it loads
// without warnings, walks, shows its read-outs and moves its legs and rifle.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/anim_components.h"
#include "engine/audio/audio_components.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_components.h"
#include "engine/input/input_system.h"
#include "engine/level/asset_kinds.h"
#include "engine/level/level_loader.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/ui/player_settings.h"
#include "game/game_components.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"

using namespace warren;

namespace {

// Every test gets its own scene with the yard freshly loaded, while the component registry and the
// asset kinds are shared by the whole process. Time moves only when a test calls frames(), so
// input pushed between calls takes effect at a known frame.
struct YardFixture : ::testing::Test {
    Scene scene;
    LoadResult loaded;

    // Runs once, before the first test of the suite. The types have to be known before SetUp loads
    // a level, because level files name components by type.
    static void SetUpTestSuite() {
        auto& r = ComponentRegistry::instance();
        register_physics_components(r);
        register_audio_components(r);
        register_render_components(r);
        register_input_components(r);
        register_anim_components(r);
        register_game_components(r);
        // The table of asset kinds outlives this suite, so the clip loader is added only if no one
        // has registered that kind yet.
        if (!AssetKinds::find("clips"))
            AssetKinds::add<AudioClip>([](const nlohmann::json& data, AssetContext& ctx) {
                // A clip that fails to parse reports its reason through the context and yields
                // null.
                std::string error;
                auto clip = load_clip(data, &error);
                if (!clip) ctx.error(error);
                return clip;
            });
        AudioSystem::force_null_backend(true);
    }
    void SetUp() override {
        // The fixed step equals the step that frames() passes, so each frame carries one physics
        // step's worth of time and 50 frames make one second.
        scene.time().set_fixed_delta(0.02f);
        loaded = load_level_file(scene, "tests/game/levels/player_yard.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
    }
    InputSystem& input() { return scene.service<InputSystem>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(0.02f);
    }
    GameObject& at(const char* path) {
        GameObject* o = scene.find_by_path(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
};

TEST_F(YardFixture, LoadsWithoutWarnings) {
    // Warnings leave the load result ok, so SetUp lets them through. Each one becomes a failure of
    // its own here, which lists them all in one run.
    for (const auto& w : loaded.warnings) ADD_FAILURE() << w;
}

TEST_F(YardFixture, TheHeldWeaponFlagsAreLevelData) {
    // Which attachment table a pickup uses is the designer's to preset; the
    // starting weapon sets them again when one is drawn.
    struct Case { const char* json; bool rifle, pistol; };
    // Each case is a fragment of JSON spliced into the component's object. The first two name a
    // single flag, so they also check that the unnamed one stays false.
    for (const Case c : {Case{R"("assault57_bool": true)", true, false}, Case{R"("old_pistol_bool": true)", false, true},
                         Case{R"("assault57_bool": false, "old_pistol_bool": false)", false, false}}) {
        SCOPED_TRACE(c.json);
        Scene s;
        const std::string text = std::string(R"({"objects": [{"name": "P", "components": [{"type": "polygon_fps_controller", )") +
                                 c.json + "}]}]}";
        // No frame is run on this scene, so the flags are read as the loader left them, before any
        // update could change them.
        const LoadResult r = load_level_text(s, text, "flags.json");
        ASSERT_TRUE(r.ok) << r.error;
        const auto* pc = s.find_by_path("/P")->get_component<polygon_fps_controller>();
        EXPECT_EQ(pc->assault57_bool, c.rifle);
        EXPECT_EQ(pc->old_pistol_bool, c.pistol);
    }
}

TEST_F(YardFixture, AttachmentPartsKeepTheirFlatNamesInLevels) {
    // The second suppressor is the rifle's "suppressor_mac10" and the
    // pickups' "suppressor_clustersub"; the other parts keep their names.
    Scene s;
    // Both kinds of reference are covered: a leading # names a template and a leading @ gives the
    // path of an object in the scene. The checks below compare pointers, so a reference must reach
    // that very object and not a copy.
    const LoadResult r = load_level_text(s, R"({
      "templates": [{"name": "Clustersub"}, {"name": "Lamp"}],
      "objects": [
        {"name": "P", "components": [{"type": "polygon_fps_controller", "suppressor_clustersub": "#Clustersub", "lamp_a": "#Lamp"}]},
        {"name": "R", "components": [{"type": "assault57", "suppressor_mac10_bool": true, "scope_b_bool": true,
                                      "suppressor_mac10": "@/R/Can", "lamp_laser_b": "@/R/Lamp"}],
         "children": [{"name": "Can"}, {"name": "Lamp"}]}]})", "parts.json");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& pickups = s.find_by_path("/P")->get_component<polygon_fps_controller>()->pickups;
    EXPECT_EQ(pickups.suppressor_b.get(), s.find_template("Clustersub"));
    EXPECT_EQ(pickups.lamp_a.get(), s.find_template("Lamp"));
    const auto& rifle = *s.find_by_path("/R")->get_component<assault57>();
    EXPECT_TRUE(rifle.fitted.suppressor_b);
    EXPECT_TRUE(rifle.fitted.scope_b);
    // Parts the level does not mention must stay off, which shows that a flat name sets its own
    // flag and no neighbour's.
    EXPECT_FALSE(rifle.fitted.scope_a || rifle.fitted.scope_c || rifle.fitted.suppressor_a);
    EXPECT_EQ(rifle.parts.suppressor_b.get(), s.find_by_path("/R/Can"));
    EXPECT_EQ(rifle.parts.lamp_laser_b.get(), s.find_by_path("/R/Lamp"));
}

TEST_F(YardFixture, WalksForwardWithItsLegsSwingingAndShowsTheReadOuts) {
    GameObject& player = at("/Player");
    frames(10);
    EXPECT_TRUE(at("/Player/AimPivot/Assault57").active_self());
    EXPECT_FALSE(at("/Player/AimPivot/OldPistol").active_self());
    EXPECT_FALSE(at("/Player/AimPivot/View/Hud/IconFireaxe").active_self());
    EXPECT_EQ(at("/Player/AimPivot/View/Hud/Health").get_component<TextMesh>()->text, "HP : 100");
    EXPECT_EQ(at("/Player/AimPivot/View/Hud/Ammo").get_component<TextMesh>()->text, "30 / 120");
    EXPECT_FALSE(at("/Player/Head").active_self()) << "first person hides the head";

    const Vector3 start = player.transform().position();
    // The rest pose is taken before the key goes down, as the swing is measured against it.
    const Quaternion leg_rest = at("/Player/LegL").transform().local_rotation();
    input().push_key(Key::w, true);
    // The key is never lifted, so the player is still walking when the leg's angle and the state
    // are read. The 0.2 m of tolerance leaves room for getting up to speed.
    frames(50);  // one second at 6 m/s
    const Vector3 moved = player.transform().position() - start;
    EXPECT_NEAR(moved.z, 6.0f, 0.2f);
    EXPECT_NEAR(moved.x, 0.0f, 0.01f);
    EXPECT_GT(Quaternion::angle(at("/Player/LegL").transform().local_rotation(), leg_rest), 5.0f) << "legs swing";
    EXPECT_EQ(player.get_component<polygon_fps_controller>()->state, "walk");
}

TEST_F(YardFixture, AimingBringsTheRifleUpAndTheBoltFollowsItsParameter) {
    frames(10);
    GameObject& model = at("/Player/AimPivot/Assault57/Model");
    const Vector3 hip = model.transform().local_position();
    input().push_mouse_button(1, true);
    // The button stays held for 0.4 s, time for the rifle to finish its move from the hip. The
    // offsets checked are local to the model's parent, so they hold wherever the player stands or
    // looks.
    frames(20);
    const Vector3 aimed = model.transform().local_position();
    EXPECT_NEAR(aimed.x, hip.x - 0.2f, 1e-3f);
    EXPECT_NEAR(aimed.y, hip.y + 0.13f, 1e-3f);

    GameObject& bolt = at("/Player/AimPivot/Assault57/Model/Bolt");
    const float rest_z = bolt.transform().local_position().z;
    // Setting the parameter by hand tests the bolt's motion without firing. The test never puts it
    // back: the bolt has to come home by itself within the next half second.
    at("/Player/AimPivot/Assault57").get_component<assault57>()->Power_bolt = 1;  // as a shot leaves it
    frames(1);
    EXPECT_LT(bolt.transform().local_position().z, rest_z - 0.06f) << "bolt back";
    frames(25);
    EXPECT_NEAR(bolt.transform().local_position().z, rest_z, 1e-5f) << "and home again";
}

}  // namespace

namespace {

// The player's look settings on the player's own view: the same mouse
// motion turns the body twice as far with the mouse sensitivity doubled
// (over whatever the level's slider gives), the touch sensitivity leaves the
// mouse alone, and invert look tips the view the other way.
TEST_F(YardFixture, ThePlayersLookSettingsScaleAndInvertTheMouse) {
    GameObject& player = *scene.find("Player");
    GameObject* view = scene.find("/Player/AimPivot/View");
    ASSERT_NE(view, nullptr);
    frames(5);
    // Applies one set of settings, sends one mouse motion, runs one frame and returns the change
    // it made. The view keeps its turn from call to call, so both results are differences from the
    // pose just before the motion.
    const auto turn = [&](float mouse_look, float touch_look, bool invert, Vector2 motion) {
        PlayerSettings s;
        s.mouse_look = mouse_look;
        s.touch_look = touch_look;
        s.invert_look = invert;
        apply_player_settings(scene, s, std::nullopt);
        const float yaw0 = player.transform().euler_angles().y;
        const Vector3 fwd0 = view->transform().forward();
        input().push_mouse_motion(motion.x, motion.y);
        frames(1);
        // Takes the short way round the circle: from 359 to 1 degrees is a turn of 2, where plain
        // subtraction would give -358.
        const float yaw = mathf::delta_angle(yaw0, player.transform().euler_angles().y);
        // The change in the height of the forward vector, not an angle. Its sign is enough here:
        // positive when the view tips up.
        const float pitch = view->transform().forward().y - fwd0.y;
        return std::pair{yaw, pitch};
    };
    const float plain = turn(1, 1, false, {12, 0}).first;
    // Without a real turn the two comparisons below would hold trivially, as zero doubled is still
    // zero.
    ASSERT_GT(std::fabs(plain), 0.5f) << "the mouse turns the body";
    EXPECT_NEAR(turn(2, 1, false, {12, 0}).first, 2 * plain, std::fabs(plain) * 0.02f);
    EXPECT_NEAR(turn(1, 3, false, {12, 0}).first, plain, std::fabs(plain) * 0.02f) << "touch's own number";
    const float up = turn(1, 1, false, {0, 12}).second;
    ASSERT_NE(up, 0.0f);
    // The product is negative only when the two tips have opposite signs: 0.02 and -0.02 give
    // -0.0004. The check above rules out a zero.
    EXPECT_LT(turn(1, 1, true, {0, 12}).second * up, 0.0f) << "inverted, the same motion tips the other way";
}

}  // namespace
