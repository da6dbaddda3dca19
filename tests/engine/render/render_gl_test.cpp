// The OpenGL renderer on a real context: offscreen (SDL's offscreen driver on
// the software rasteriser) when there is no display, so it runs in CI. A
// machine where no context can be made fails these tests: it cannot show the
// game either.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "tests/common/screenshot.h"

using namespace warren;

namespace {

// A hidden window with a current context of one profile.
class Context {
public:
    Context(bool gles, int width, int height) : width_(width), height_(height) {
        const char* x = std::getenv("DISPLAY");
        if (!(x && *x) && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return;
        }
        started_ = true;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = std::string(gles ? "no OpenGL ES 3.0 context: " : "no OpenGL 3.3 core context: ") + SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window_, context_);
        renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), gles, 1024);
        if (!renderer->ok()) error = renderer->error();
    }
    ~Context() {
        renderer.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Draws `scene` here, at the context's size, through a new main camera at `eye`.
    Camera& show(Scene& scene, const Vector3& eye = {}) const {
        register_render_components(ComponentRegistry::instance());
        RenderSystem& rs = scene.service<RenderSystem>();
        rs.set_backend(renderer);
        rs.set_screen_size(width_, height_);
        GameObject& cam = scene.create_object("Camera");
        cam.set_tag(k_main_camera_tag);
        cam.transform().set_position(eye);
        return cam.add_component<Camera>();
    }

    std::string error;
    std::shared_ptr<GlRenderer> renderer;

private:
    int width_, height_;
    bool started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// A red box a metre up on a ground plane, the sun shining along +X so its
// shadow falls to the right; a camera at (0, 1, -4) sees it in the middle.
void red_box_in_the_sun(Scene& scene) {
    GameObject& sun = scene.create_object("Sun");
    sun.transform().set_euler_angles({50, 90, 0});
    sun.add_component<Light>().type = LightType::directional;
    auto red = std::make_shared<Material>();
    red->color = Color(0.9f, 0.05f, 0.05f);
    GameObject& box = scene.create_object("Box");
    box.transform().set_position({0, 1, 0});
    box.add_component<MeshRenderer>().set_primitive("box");
    box.get_component<MeshRenderer>()->materials.push_back(Asset<Material>("red", red));
    scene.create_object("Ground").add_component<MeshRenderer>().set_primitive("plane");
}

// The same shaders on a desktop context and on a phone's (GLES 3.0) draw the
// same picture: a red box floating in the middle, sky above, its shadow on
// the ground beside it; so do the low quality's own lit and sky programs.
TEST(GlRenderer, DesktopAndPhoneContextsDrawTheSamePicture) {
    for (bool gles : {false, true})
    for (RenderQuality quality : {RenderQuality::high, RenderQuality::low}) {
        const std::string profile = str(gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core", ", ", render_quality_name(quality));
        Context ctx(gles, 96, 64);
        ASSERT_EQ(ctx.error, "") << profile;
        Scene scene;
        ctx.show(scene, {0, 1, -4});
        red_box_in_the_sun(scene);
        scene.service<RenderSystem>().set_quality_override(quality);
        scene.frame(0.02f);
        std::vector<uint8_t> px;
        ASSERT_TRUE(ctx.renderer->read_pixels(96, 64, px)) << profile;
        auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 96 + x) * 4]; };  // y from the top
        const uint8_t* centre = at(48, 32);  // the face towards us, in ambient light only
        EXPECT_GT(centre[0], 60) << profile;
        EXPECT_GT(centre[0], 3 * centre[1]) << profile;
        EXPECT_GT(centre[0], 3 * centre[2]) << profile;
        const uint8_t* sky = at(48, 2);
        EXPECT_GT(sky[2], sky[0] + 40) << profile;
        // The ground a metre right of the box, in its shadow, is darker than the
        // ground a metre to its left.
        const uint8_t* shadow = at(62, 46);
        const uint8_t* open = at(34, 46);
        EXPECT_LT(shadow[0] + shadow[1] + shadow[2], open[0] + open[1] + open[2]) << profile;
    }
}

TEST(GlRenderer, ManyCopiesOfOneMeshTakeOneDrawCall) {
    Context ctx(false, 160, 120);
    ASSERT_EQ(ctx.error, "");
    Scene scene;
    ctx.show(scene, {0, 20, -30}).transform().set_euler_angles({30, 0, 0});
    GameObject& sun = scene.create_object("Sun");
    sun.transform().set_euler_angles({50, 30, 0});
    sun.add_component<Light>().type = LightType::directional;
    auto crate = std::make_shared<Material>();
    const Asset<Material> shared("crate", crate);
    for (int i = 0; i < 200; ++i) {
        GameObject& o = scene.create_object("Crate");
        o.transform().set_position({static_cast<float>(i % 20) * 1.5f - 15, 0.5f, static_cast<float>(i / 20) * 1.5f});
        auto& r = o.add_component<MeshRenderer>();
        r.set_primitive(i % 2 ? "box" : "sphere");
        r.materials.push_back(shared);
    }
    scene.frame(0.02f);
    const GlRenderer::Stats on = ctx.renderer->stats();
    EXPECT_EQ(on.instances, 200);
    EXPECT_EQ(on.draw_calls, 1 + 2) << "the sky, then one call per mesh";
    EXPECT_EQ(on.shadow_draw_calls, 2);

    ctx.renderer->instancing = false;
    scene.frame(0.02f);
    EXPECT_EQ(ctx.renderer->stats().draw_calls, 1 + 200);
    EXPECT_EQ(ctx.renderer->stats().shadow_draw_calls, 200);
}

// Each quality level on a real context: the scene's pixels and shadow map
// follow it, and below full resolution the stretched picture is still the
// red box in the middle, sky above and its shadow to the right.
TEST(GlRenderer, QualityLevelsDrawTheSamePictureAtTheirOwnResolution) {
    Context ctx(false, 96, 64);
    ASSERT_EQ(ctx.error, "");
    Scene scene;
    ctx.show(scene, {0, 1, -4});
    red_box_in_the_sun(scene);
    RenderSettings& settings = scene.create_object("Environment").add_component<RenderSettings>();

    struct Case {
        RenderQuality quality;
        int shadow_map;  // the context's renderer takes at most 1024
    };
    for (const Case& c : {Case{RenderQuality::low, 512}, Case{RenderQuality::medium, 1024}, Case{RenderQuality::high, 1024}}) {
        SCOPED_TRACE(render_quality_name(c.quality));
        settings.quality = c.quality;
        scene.frame(0.02f);
        const GlRenderer::Stats& st = ctx.renderer->stats();
        const float scale = quality_preset(c.quality).resolution_scale;
        EXPECT_EQ(st.width, static_cast<int>(std::lround(96 * scale)));
        EXPECT_EQ(st.height, static_cast<int>(std::lround(64 * scale)));
        EXPECT_EQ(st.shadow_map_size, c.shadow_map);
        std::vector<uint8_t> px;
        ASSERT_TRUE(ctx.renderer->read_pixels(96, 64, px));
        auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 96 + x) * 4]; };
        const uint8_t* centre = at(48, 32);
        EXPECT_GT(centre[0], 60);
        EXPECT_GT(centre[0], 3 * centre[1]);
        const uint8_t* sky = at(48, 2);
        EXPECT_GT(sky[2], sky[0] + 40);
        const uint8_t* shadow = at(62, 46);
        const uint8_t* open = at(34, 46);
        EXPECT_LT(shadow[0] + shadow[1] + shadow[2], open[0] + open[1] + open[2]);
    }
}

// Overlay text goes on after the scene is scaled up to the target, at the
// target's own pixels: over a flat background the low quality level, which
// draws the scene at half the resolution, gives the very picture of the
// high one, read-out and all, and the read-out's rim shows dark round it.
TEST(GlRenderer, OverlayTextIsDrawnAtTheTargetsResolutionAtEveryQuality) {
    Context ctx(false, 160, 90);
    ASSERT_EQ(ctx.error, "");
    Scene scene;
    Camera& cam = ctx.show(scene);
    cam.clear = CameraClear::color;
    cam.background = {0.3f, 0.5f, 0.7f};
    GameObject& label = scene.create_object("Label", &cam.game_object());
    label.transform().set_local_position({0, 0, 1});
    auto& text = label.add_component<TextMesh>();
    text.set_text("HP 100");
    text.character_size = 0.35f;
    text.overlay = true;
    text.outline = 0.1f;
    RenderSettings& settings = scene.create_object("Environment").add_component<RenderSettings>();
    auto picture = [&](RenderQuality q) {
        settings.quality = q;
        scene.frame(0.02f);
        std::vector<uint8_t> px;
        EXPECT_TRUE(ctx.renderer->read_pixels(160, 90, px));
        return px;
    };
    const std::vector<uint8_t> high = picture(RenderQuality::high), low = picture(RenderQuality::low);
    ASSERT_EQ(high.size(), low.size());
    ASSERT_EQ(ctx.renderer->stats().width, 80) << "the scene is drawn at half the resolution";
    int white = 0, dark = 0, differ = 0;
    for (size_t i = 0; i < high.size(); i += 4) {
        const int sum = high[i] + high[i + 1] + high[i + 2];
        white += sum > 700;
        dark += sum < 60;
        differ += std::abs(high[i] - low[i]) + std::abs(high[i + 1] - low[i + 1]) + std::abs(high[i + 2] - low[i + 2]) > 6;
    }
    EXPECT_GT(white, 200) << "the letters";
    EXPECT_GT(dark, 100) << "their rim";
    EXPECT_EQ(differ, 0);
}

// A lamp lights the box it reaches and is not sent for the one it does not:
// two copies of one mesh and material take a draw call each then.
TEST(GlRenderer, ALampLightsOnlyTheCopiesItReaches) {
    Context ctx(false, 96, 64);
    ASSERT_EQ(ctx.error, "");
    Scene scene;
    ctx.show(scene, {0, 1, -5});
    const Asset<Material> grey("grey", std::make_shared<Material>());
    for (float x : {-1.5f, 1.5f}) {
        GameObject& o = scene.create_object("Box");
        o.transform().set_position({x, 1, 0});
        o.add_component<MeshRenderer>().set_primitive("box");
        o.get_component<MeshRenderer>()->materials.push_back(grey);
    }
    GameObject& lamp = scene.create_object("Lamp");
    lamp.transform().set_position({-1.5f, 1, -1.5f});  // 1 m in front of the left box's face
    Light& l = lamp.add_component<Light>();
    l.range = 2;
    l.intensity = 3;
    scene.frame(0.02f);
    EXPECT_EQ(ctx.renderer->stats().draw_calls, 1 + 2) << "the sky, then a call per lamp set";
    std::vector<uint8_t> px;
    ASSERT_TRUE(ctx.renderer->read_pixels(96, 64, px));
    auto brightness = [&](int x, int y) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 96 + x) * 4];
        return p[0] + p[1] + p[2];
    };
    // Each box's face towards the camera, a third of the way in from each side.
    const int lit = brightness(96 / 2 - 22, 32), unlit = brightness(96 / 2 + 22, 32);
    EXPECT_GT(lit, unlit + 60) << "lit " << lit << ", unlit " << unlit;

    l.range = 0.5f;  // now short of the box's bounding sphere (0.87 m round its centre)
    scene.frame(0.02f);
    EXPECT_EQ(ctx.renderer->stats().draw_calls, 1 + 1) << "both copies in one call again";
    ASSERT_TRUE(ctx.renderer->read_pixels(96, 64, px));
    EXPECT_NEAR(brightness(96 / 2 - 22, 32), brightness(96 / 2 + 22, 32), 6);
}

// Only a cutout material cuts holes where its texture's alpha is low; an
// opaque one with the same texture shows the colour there.
TEST(GlRenderer, CutoutMaterialsCutHolesAndOpaqueOnesDoNot) {
    Context ctx(false, 96, 64);
    ASSERT_EQ(ctx.error, "");
    register_render_components(ComponentRegistry::instance());
    // Green and see-through on the left half, red and solid on the right.
    auto tex = std::make_shared<Texture>(4, 4);
    tex->filter = TextureFilter::point;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->set_pixel(x, y, x < 2 ? Color(0, 1, 0, 0) : Color(1, 0, 0, 1));
    for (BlendMode blend : {BlendMode::cutout, BlendMode::opaque}) {
        SCOPED_TRACE(blend == BlendMode::cutout ? "cutout" : "opaque");
        Scene scene;
        ctx.show(scene, {0, 1, -2.2f});
        auto m = std::make_shared<Material>();
        m->blend = blend;
        m->lit = false;
        m->set_main_texture(Asset<Texture>("halves", tex));
        GameObject& box = scene.create_object("Box");
        box.transform().set_position({0, 1, 0});
        box.add_component<MeshRenderer>().set_primitive("box");
        box.get_component<MeshRenderer>()->materials.push_back(Asset<Material>("m", m));
        scene.frame(0.02f);
        std::vector<uint8_t> px;
        ASSERT_TRUE(ctx.renderer->read_pixels(96, 64, px));
        int red = 0, green = 0, sky = 0;
        for (int x : {40, 56}) {  // a quarter of the face (32 pixels wide) in from each side
            const uint8_t* p = &px[(static_cast<size_t>(32) * 96 + x) * 4];
            if (p[0] > 150 && p[1] < 60) ++red;
            else if (p[1] > 150 && p[0] < 60 && p[2] < 60) ++green;
            else if (p[2] > p[0] + 30) ++sky;
        }
        EXPECT_EQ(red, 1);
        EXPECT_EQ(blend == BlendMode::cutout ? sky : green, 1) << "the left half";
    }
}

// Hands its billboards to the renderer every frame, as a particle system does.
struct BillboardSource : Component {
    WARREN_COMPONENT(BillboardSource)
public:
    std::shared_ptr<Material> glow, streak;
    void late_update() override {
        RenderSystem& rs = scene().service<RenderSystem>();
        Billboard centre;
        centre.position = {0, 0, 3};
        centre.size = {1, 1};
        centre.color = Color(1, 0.1f, 0.1f);
        rs.draw_billboards(*glow, &centre, 1);
        Billboard bar;  // its height runs along world X: a streak across the upper middle
        bar.position = {0, 1, 3};
        bar.size = {0.3f, 2};
        bar.axis = {1, 0, 0};
        bar.color = Color(0.1f, 1, 0.1f);
        rs.draw_billboards(*streak, &bar, 1);
        Billboard corner[2];
        corner[0].position = {-1.2f, -1.2f, 3};
        corner[1].position = {-1.0f, -1.2f, 3};
        corner[0].size = corner[1].size = {0.5f, 0.5f};
        corner[0].color = corner[1].color = Color(1, 0.1f, 0.1f);
        rs.draw_billboards(*glow, corner, 2);  // joins the first batch
    }
};

// Every billboard of a material is one instanced draw, on both profiles, and
// each quad lands where it should: facing the camera, or along its axis.
TEST(GlRenderer, BillboardsTakeOneInstancedDrawPerMaterial) {
    for (bool gles : {false, true}) {
        const char* profile = gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
        Context ctx(gles, 64, 64);
        ASSERT_EQ(ctx.error, "") << profile;
        Scene scene;
        auto& camera = ctx.show(scene);
        camera.clear = CameraClear::color;
        camera.background = {0, 0, 0};
        auto& source = scene.create_object("Fx").add_component<BillboardSource>();
        source.glow = std::make_shared<Material>();
        source.glow->blend = BlendMode::additive;
        source.streak = std::make_shared<Material>();
        source.streak->blend = BlendMode::transparent;
        scene.frame(0.02f);
        EXPECT_EQ(ctx.renderer->stats().draw_calls, 2) << profile << ": one per material, no sky";
        EXPECT_EQ(ctx.renderer->stats().billboards, 4) << profile;
        std::vector<uint8_t> px;
        ASSERT_TRUE(ctx.renderer->read_pixels(64, 64, px)) << profile;
        auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 64 + x) * 4]; };  // y from the top
        EXPECT_GT(at(32, 32)[0], 200) << profile << ": the red glow in the middle";
        EXPECT_GT(at(18, 14)[1], 200) << profile << ": the streak, left of the middle";
        EXPECT_GT(at(46, 14)[1], 200) << profile << ": and right of it";
        EXPECT_LT(at(32, 5)[1], 40) << profile << ": but no taller than its width";
        EXPECT_GT(at(11, 54)[0], 200) << profile << ": the second submission of the glow";
        EXPECT_LT(at(56, 56)[0] + at(56, 56)[1], 40) << profile << ": black elsewhere";
    }
}

// Decals of one material are one instanced draw however many there are, and
// the call count grows by material, not by decal; none of them casts a shadow.
TEST(GlRenderer, DecalsTakeOneDrawCallPerMaterial) {
    Context ctx(false, 160, 120);
    ASSERT_EQ(ctx.error, "");
    Scene scene;
    ctx.show(scene, {0, 12, -14}).transform().set_euler_angles({40, 0, 0});
    RenderSystem& rs = scene.service<RenderSystem>();
    GameObject& sun = scene.create_object("Sun");
    sun.transform().set_euler_angles({50, 30, 0});
    sun.add_component<Light>().type = LightType::directional;
    GameObject& ground = scene.create_object("Ground");
    ground.add_component<MeshRenderer>().set_primitive("plane");
    auto blood = std::make_shared<Material>(), scorch = std::make_shared<Material>();
    blood->blend = scorch->blend = BlendMode::transparent;
    const Asset<Material> materials[] = {{"blood", blood}, {"scorch", scorch}};
    const int decals = 150;
    for (int i = 0; i < decals; ++i) {
        GameObject& o = scene.create_object("Splat");
        o.transform().set_position({static_cast<float>(i % 15) * 0.6f - 4.5f, 0, static_cast<float>(i / 15) * 0.6f - 3});
        o.transform().set_euler_angles({-90, static_cast<float>(i * 37), 0});
        o.add_component<Decal>().material = materials[i % 7 == 0 ? 1 : 0];
    }
    scene.frame(0.02f);
    ASSERT_EQ(rs.last_draw_list().decals.size(), static_cast<size_t>(decals)) << "all in view";
    const GlRenderer::Stats with = ctx.renderer->stats();
    EXPECT_EQ(with.draw_calls, 1 + 1 + 2) << "the sky, the ground, one call per decal material";
    EXPECT_EQ(with.instances, 1 + decals);
    EXPECT_EQ(with.shadow_draw_calls, 1) << "the ground alone casts";

    for (GameObject* o : scene.roots())
        if (o->name() == "Splat" && o->get_component<Decal>()->material.get() == scorch.get()) o->set_active(false);
    scene.frame(0.02f);
    EXPECT_EQ(ctx.renderer->stats().draw_calls, 1 + 1 + 1);
}

// The whole path a player's screenshot takes: the warren command loads a
// tiny level, draws it offscreen and writes a PNG.
TEST(Screenshot, TinyLevelShowsSkyAboveAndTheRedBoxInTheMiddle) {
    const test::Picture pic = test::screenshot("red_box", "--frames 2 tests/engine/render/levels/red_box.json");
    ASSERT_FALSE(pic.empty());
    const int w = pic.width, h = pic.height;
    auto at = [&](int x, int y) {  // y from the top
        const unsigned char* p = pic.at(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto centre = at(w / 2, h / 2);
    EXPECT_GT(centre[0], 180);
    EXPECT_LT(centre[1], 60);
    EXPECT_LT(centre[2], 60);
    // Sky above the box and at the sides: blue, brighter towards the horizon.
    for (int x : {w / 10, w / 2, w * 9 / 10}) {
        const auto sky = at(x, h / 20);
        EXPECT_GT(sky[2], sky[0] + 40) << "x " << x;
        EXPECT_GT(sky[2], 150) << "x " << x;
    }
    const auto side = at(w / 20, h / 2);
    EXPECT_GT(side[2], side[0]) << "the horizon beside the box is sky";
    EXPECT_GT(side[0] + side[1], at(w / 20, h / 20)[0] + at(w / 20, h / 20)[1]) << "lighter at the horizon";
}

// A screenshot takes the size it is asked for, landscape or portrait, and is
// drawn multisampled like the window: the slanted edges of a turned box are
// blended pixels, not stairs of pure red and pure sky.
TEST(Screenshot, TakesItsSizeAndSmoothsEdges) {
    struct Case { int w, h; };
    for (const Case c : {Case{320, 200}, Case{150, 300}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const test::Picture pic =
            test::screenshot("tilted_box", "--frames 2 --width " + std::to_string(c.w) + " --height " +
                                               std::to_string(c.h) + " tests/engine/render/levels/tilted_box.json");
        ASSERT_FALSE(pic.empty());
        EXPECT_EQ(pic.width, c.w);
        EXPECT_EQ(pic.height, c.h);
        // Above the horizon every pixel is sky (blue above 220), box (blue
        // about 13) or, on the box's edges, a blend of the two.
        int red = 0, blended = 0;
        for (int y = 0; y < pic.height * 2 / 5; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const int b = pic.at(x, y)[2];
                if (b < 40) ++red;
                else if (b < 200) ++blended;
            }
        EXPECT_GT(red, 200) << "the box is in the picture";
        EXPECT_GT(blended, 40) << "its edges are smoothed";
    }
}

// A screenshot at low quality is the same scene, drawn at half the pixels
// and stretched: not blank, sky above and the red box in the middle, but
// not the picture high quality draws.
TEST(Screenshot, LowQualityShowsTheSceneButNotHighQualitysPicture) {
    auto shoot = [](const std::string& quality) {
        return test::screenshot("quality_" + quality,
                                "--frames 2 --quality " + quality + " tests/engine/render/levels/red_box.json");
    };
    const test::Picture low = shoot("low"), high = shoot("high");
    ASSERT_FALSE(low.empty());
    ASSERT_FALSE(high.empty());
    ASSERT_EQ(low.width, high.width);
    ASSERT_EQ(low.height, high.height);
    const int w = low.width, h = low.height;
    const unsigned char* centre = low.at(w / 2, h / 2);
    EXPECT_GT(centre[0], 180);
    EXPECT_LT(centre[1], 60);
    const unsigned char* sky = low.at(w / 2, h / 20);
    EXPECT_GT(sky[2], sky[0] + 40);
    size_t differ = 0;
    for (size_t i = 0; i < low.rgb.size(); i += 3)
        if (std::abs(low.rgb[i] - high.rgb[i]) + std::abs(low.rgb[i + 1] - high.rgb[i + 1]) +
                std::abs(low.rgb[i + 2] - high.rgb[i + 2]) >
            24)
            ++differ;
    // Flat colours: only the edges of the box, its shadow and the horizon soften.
    EXPECT_GT(differ, low.rgb.size() / 3 / 2000);
}

// A decal lying on a floor at a grazing angle, floor and decal turned with
// their parent so their depths round differently: the decal's colour covers
// its whole shape, row by row, with no floor showing through.
TEST(Screenshot, DecalOnAFloorShowsWhereItLiesWithoutFightingIt) {
    const test::Picture pic = test::screenshot("decal_floor", "--frames 2 tests/engine/render/levels/decal_floor.json");
    ASSERT_FALSE(pic.empty());
    const int w = pic.width, h = pic.height;
    auto green = [&](int x, int y) {  // y from the top
        const unsigned char* p = pic.at(x, y);
        return p[1] > 150 && p[0] < 80 && p[2] < 80;
    };
    auto grey = [&](int x, int y) {
        const unsigned char* p = pic.at(x, y);
        return std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8 && p[0] > 60 && p[0] < 120;
    };
    // From near the far end (2 m wide, 38 m away) down to the near end.
    int previous_width = 0;
    for (int y = h * 35 / 100; y <= h * 74 / 100; y += 2) {
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if (green(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << "row " << y << ": no decal";
        int gaps = 0;
        for (int x = first; x <= last; ++x) gaps += green(x, y) ? 0 : 1;
        EXPECT_EQ(gaps, 0) << "row " << y << ": the floor shows through the decal between x " << first << " and " << last;
        EXPECT_GE(last - first, previous_width - 2) << "row " << y << ": nearer rows are wider";
        previous_width = last - first;
        EXPECT_TRUE(grey(first / 2, y) && grey((last + w) / 2, y)) << "row " << y << ": the floor on either side";
    }
    EXPECT_GT(previous_width, w / 4) << "the near end is metres wide on screen";
}

// F4, pressed by a scripted input, turns the navigation view on: the baked
// mesh's outline (light blue) shows over the grey floor, and only then.
TEST(Screenshot, F4DrawsTheNavigationMeshOverTheFloor) {
    const std::string script = test::temp_path("f4", ".json");
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr) << script;
        std::fputs("{\"steps\": [{\"frame\": 0, \"press\": [\"F4\"]}]}\n", f);
        std::fclose(f);
    }
    auto outline_pixels = [&](bool f4) {
        const test::Picture pic =
            test::screenshot(f4 ? "f4_on" : "f4_off", std::string("--frames 3 ") +
                                                          (f4 ? "--input \"" + script + "\" " : "") +
                                                          "tests/engine/render/levels/nav_floor.json");
        if (pic.empty()) return -1;
        int count = 0;
        for (size_t i = 0; i < pic.rgb.size(); i += 3) {
            const unsigned char* p = &pic.rgb[i];
            if (p[2] > 200 && p[1] > 140 && p[0] < 140) ++count;
        }
        return count;
    };
    EXPECT_EQ(outline_pixels(false), 0) << "off at start";
    EXPECT_GT(outline_pixels(true), 500) << "the outline of a square metres across, two pixels wide";
    std::filesystem::remove(script);
}

}  // namespace
