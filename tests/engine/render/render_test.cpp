// The scene side of rendering, with no GPU: camera rays, material copies,
// the procedural meshes, what the draw list holds, and the level assets.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/free_look_camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_quality.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/screen_anchor.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Each axis is checked on its own, so `tol` bounds the error along one axis, not the distance
// between the points, and a failure shows which axis is off. The checks don't stop the test, so
// all three can report.
void expect_near(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Builds a unit vector from two angles in degrees: yaw 0 looks along +Z, yaw 90 along +X, and a
// positive pitch looks up. That is the opposite sign to a camera's Euler x, so a camera tilted by
// x = 30 is compared with dir_from(0, -30), about (0, -0.5, 0.87).
Vector3 dir_from(float yaw_deg, float pitch_up_deg) {
    const float y = yaw_deg * k_deg2rad, p = pitch_up_deg * k_deg2rad;
    return {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
}

// Hands three particles to the renderer every frame, as a particle system does.
struct Emitter : Component {
    WARREN_COMPONENT(Emitter)
public:
    // Must be set before the first frame the component is enabled for, because late_update()
    // dereferences it without a check.
    std::shared_ptr<Material> m;
    void late_update() override {
        // Three default billboards: the tests look at how many arrive and with which material, not
        // at where they are. The array ends with this call.
        Billboard b[3];
        scene().service<RenderSystem>().draw_billboards(*m, b, 3);
    }
};

// Gives each test a fresh scene whose RenderSystem draws into a null backend. The test keeps its
// own hold on that backend and reads the finished draw list from backend->last, so the usual order
// is: build objects, call scene.frame(), then look at the list.
class RenderScene : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs before every test of the fixture, and the plain tests further down call it
        // too, all on the one shared registry, so registering the same components again has to be
        // harmless.
        register_render_components(ComponentRegistry::instance());
        rs().set_backend(backend);
    }
    RenderSystem& rs() { return scene.service<RenderSystem>(); }
    // The default tag is what Camera::main() looks for. Pass another tag to get a camera that can
    // draw the frame but isn't the main one.
    Camera& add_camera(const Vector3& pos, const Vector3& euler, const char* tag = "MainCamera") {
        GameObject& o = scene.create_object("Camera");
        o.set_tag(tag);
        o.transform().set_position(pos);
        o.transform().set_euler_angles(euler);
        return o.add_component<Camera>();
    }
    // With no material given, the renderer's list stays empty and the box draws with
    // RenderSystem::default_material(). The component is returned so that a caller can disable it,
    // hide its object or change its shadow mode in the same statement.
    MeshRenderer& add_box(const char* name, const Vector3& pos, Asset<Material> m = {}) {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(pos);
        auto& r = o.add_component<MeshRenderer>();
        r.set_primitive("box");
        if (m) r.materials.push_back(m);
        return r;
    }
    // Returns the first draw whose object has this name, or null when none is listed. Names
    // therefore have to be unique within a test, and an object with several draws, such as a skin
    // with parts, needs a search of its own. The pointer leads into backend->last, so look it up
    // again after each frame.
    const MeshDraw* draw_of(const std::string& name) {
        for (const MeshDraw& d : backend->last.meshes)
            if (d.object && d.object->name() == name) return &d;
        return nullptr;
    }

    Scene scene;
    std::shared_ptr<NullRenderBackend> backend = std::make_shared<NullRenderBackend>();
};

// ---- camera rays ---------------------------------------------------------------

TEST_F(RenderScene, ViewportRaysFollowTheFieldOfViewAndAspect) {
    rs().set_screen_size(200, 100);  // aspect 2
    Camera& cam = add_camera({1, 2, 3}, {0, 90, 0});  // looking along +X
    cam.field_of_view = 60;
    cam.near_clip = 0.5f;
    const float half_h = 30.0f;                                      // degrees up at the top edge
    // The field of view is vertical, and the width follows from the aspect through the tangents,
    // not the angles: tan 30 is 0.577, twice that is 1.155, and its arctangent is 49.1 degrees.
    // Doubling the angle itself would give 60 and fail the side cases.
    const float half_w = std::atan(std::tan(30 * k_deg2rad) * 2) * k_rad2deg;  // 49.1 degrees right
    struct Case { Vector3 viewport; Vector3 direction; };
    // The camera already has a yaw of 90, so the expected yaws are counted from there. The right
    // edge is at 90 + 49.1 = 139.1 degrees and the left edge at 40.9, while the top and bottom
    // keep the yaw and change only the pitch.
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, dir_from(90, 0)},
        {{0.5f, 1.0f, 0}, dir_from(90, half_h)},
        {{0.5f, 0.0f, 0}, dir_from(90, -half_h)},
        {{1.0f, 0.5f, 0}, dir_from(90 + half_w, 0)},
        {{0.0f, 0.5f, 0}, dir_from(90 - half_w, 0)},
        {{0.5f, 0.5f, 7}, dir_from(90, 0)},  // z plays no part
    };
    for (const Case& c : cases) {
        const std::string what = "viewport (" + std::to_string(c.viewport.x) + ", " + std::to_string(c.viewport.y) + ")";
        const Ray r = cam.viewport_point_to_ray(c.viewport);
        expect_near(r.direction, c.direction, 1e-4f, what);
        // The ray starts on the near plane, 0.5 m in front of the camera.
        EXPECT_NEAR(Vector3::dot(r.origin - Vector3(1, 2, 3), Vector3(1, 0, 0)), 0.5f, 1e-4f) << what;
        // And the point 5 m along it maps back to the same viewport point.
        const Vector3 back = cam.world_to_viewport_point(r.get_point(5));
        // Only x and y are compared. The z that comes back is a depth in metres, 5.5 for the
        // centre ray (0.5 to the near plane and 5 along the ray), and has nothing to do with the z
        // of the input.
        EXPECT_NEAR(back.x, c.viewport.x, 1e-4f) << what;
        EXPECT_NEAR(back.y, c.viewport.y, 1e-4f) << what;
    }
    // Screen points are pixels from the bottom-left corner.
    expect_near(cam.screen_point_to_ray({200, 100, 0}).direction, cam.viewport_point_to_ray({1, 1, 0}).direction, 1e-5f,
                "top-right pixel");
    // Depth of a world point is its distance in front; behind the camera is negative.
    EXPECT_NEAR(cam.world_to_viewport_point({4, 2, 3}).z, 3.0f, 1e-5f);
    // The camera stands at x = 1 looking along +X, so x = -1 is 2 m behind it. In the same way the
    // point 4 m ahead, asked for below, is at x = 5.
    EXPECT_NEAR(cam.world_to_viewport_point({-1, 2, 3}).z, -2.0f, 1e-5f);
    expect_near(cam.viewport_to_world_point({0.5f, 0.5f, 4}), {5, 2, 3}, 1e-4f, "viewport to world");
}

TEST_F(RenderScene, PitchedCameraLooksDownAndMainCameraNeedsItsTag) {
    // Created before the tagged camera and left enabled, so the later checks also show that
    // Camera::main() goes by the tag and doesn't simply take the first camera it meets.
    Camera& untagged = add_camera({0, 0, 0}, {0, 0, 0}, "Untagged");
    EXPECT_EQ(Camera::main(scene), nullptr);
    // The two lookups differ on purpose: main() is strict about the tag and gives null here, while
    // drawing_camera() falls back to an untagged camera.
    EXPECT_EQ(rs().drawing_camera(), &untagged);  // something still draws the frame

    Camera& cam = add_camera({0, 10, 0}, {30, 0, 0});  // Euler x grows as the view tilts down
    EXPECT_EQ(Camera::main(scene), &cam);
    expect_near(cam.viewport_point_to_ray({0.5f, 0.5f, 0}).direction, dir_from(0, -30), 1e-4f, "pitched centre ray");
    cam.set_enabled(false);
    EXPECT_EQ(Camera::main(scene), nullptr);
    // Turned on again first, so that the next check depends on the inactive object alone. A camera
    // counts as the main one only while both its component and its object are on.
    cam.set_enabled(true);
    cam.game_object().set_active(false);
    EXPECT_EQ(Camera::main(scene), nullptr);
}

// ---- materials -------------------------------------------------------------------

TEST_F(RenderScene, OwnMaterialCopyChangesOneRendererOnly) {
    add_camera({0, 1, -5}, {0, 0, 0});
    auto wood = std::make_shared<Material>();
    wood->name = "wood";
    wood->color = Color(0.6f, 0.4f, 0.2f);
    const Asset<Material> shared("wood", wood);
    // Both renderers, and the template's copy further down, hold the same handle, so they all
    // point at the one `wood` material until one of them asks for its own.
    MeshRenderer& a = add_box("A", {-1, 1, 0}, shared);
    MeshRenderer& b = add_box("B", {1, 1, 0}, shared);
    // A copy of a template shares the template's material too.
    GameObject& tmpl = scene.create_template("Crate");
    tmpl.add_component<MeshRenderer>().set_primitive("box");
    tmpl.get_component<MeshRenderer>()->materials.push_back(shared);
    GameObject& copy = scene.instantiate(tmpl, {0, 1, 0}, Quaternion::identity());
    MeshRenderer& c = *copy.get_component<MeshRenderer>();
    EXPECT_EQ(c.shared_material(), wood.get());

    auto burnt = std::make_shared<Texture>(2, 2, Color::black());
    // The first call to material() gives A a copy of slot 0, and from then on A draws with that
    // copy. Call it only when a change is meant for one renderer. shared_material(), used on B,
    // hands out the common material, where a write reaches every renderer that still shares it.
    Material* own = a.material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, wood.get());
    EXPECT_EQ(a.material(), own) << "the second call returns the same copy";
    EXPECT_TRUE(a.owns_material(0));
    own->color = Color(1, 0, 0);
    own->set_main_texture(Asset<Texture>("burnt", burnt));
    // The writes to A's copy must not leak back: neither the colour nor the texture of `wood` may
    // have changed, and B must still point at it.
    EXPECT_EQ(wood->color, Color(0.6f, 0.4f, 0.2f));
    EXPECT_FALSE(wood->main_texture);
    EXPECT_EQ(b.shared_material(), wood.get());

    scene.frame(0.02f);
    ASSERT_NE(draw_of("A"), nullptr);
    // The draw list has to carry the copy as well. Without a frame, the checks above would only
    // show that the component holds the right material, not that it is drawn.
    EXPECT_EQ(draw_of("A")->material->color, Color(1, 0, 0));
    EXPECT_EQ(draw_of("A")->material->main_texture.get(), burnt.get());
    EXPECT_EQ(draw_of("B")->material, wood.get());
    EXPECT_EQ(draw_of("Crate")->material, wood.get());

    // Changing the shared one reaches every renderer still sharing it, and not A.
    b.shared_material()->color = Color(0, 0, 1);
    scene.frame(0.02f);
    EXPECT_EQ(draw_of("B")->material->color, Color(0, 0, 1));
    EXPECT_EQ(draw_of("Crate")->material->color, Color(0, 0, 1));
    EXPECT_EQ(draw_of("A")->material->color, Color(1, 0, 0));
    // Out-of-range slots give nothing rather than a crash.
    EXPECT_EQ(a.material(3), nullptr);
    EXPECT_EQ(a.shared_material(3), nullptr);
}

TEST_F(RenderScene, SkinPartsFollowTheirBonesWithTheRenderersOwnMaterials) {
    add_camera({0, 1, -5}, {0, 0, 0});
    auto fur = std::make_shared<Material>(), eye = std::make_shared<Material>();
    fur->name = "fur";
    eye->name = "eye";
    GameObject& body = scene.create_object("Body");
    body.transform().set_position({0, 1, 0});
    GameObject& head = scene.create_object("Head", &body);
    head.transform().set_local_position({0, 0.5f, 0});
    // A bone that exists only to be destroyed after a part has been attached to it, which leaves
    // that part with a dead reference.
    GameObject& gone = scene.create_object("Gone");
    GameObject& skin = scene.create_object("Skin");
    auto& r = skin.add_component<MeshRenderer>();  // no mesh of its own: only the parts draw
    r.materials = {Asset<Material>("fur", fur), Asset<Material>("eye", eye)};
    // Adds one half-size sphere to the skin. The position is relative to the bone, and `material`
    // is a slot in the renderer's own list, not a material of the part.
    auto part = [&](GameObject* bone, int32_t material, Vector3 position) {
        MeshPart p;
        p.bone = Ref<GameObject>(bone);
        p.mesh = Asset<Mesh>("sphere", Mesh::primitive("sphere"));
        p.material = material;
        p.position = position;
        p.scale = {0.5f, 0.5f, 0.5f};
        r.parts.push_back(p);
    };
    part(&body, 0, {0, 0, 0});
    part(&head, 0, {0, 0.1f, 0});
    part(&head, 7, {0.1f, 0, 0.2f});  // a slot beyond the list: the last one
    part(&gone, 0, {});
    scene.destroy(gone);  // a bone that is gone draws nothing
    // Flushed here so that the bone is really gone before the warnings are read and the first
    // frame is drawn.
    scene.flush_destroyed();
    std::vector<std::string> warnings;
    r.configuration_warnings(warnings);
    // The message is only evaluated when the expectation fails, and then the list isn't empty, so
    // front() has something to return.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    // Collects the skin's draws from the latest frame in list order, which the checks rely on
    // being the order the parts were added in. It is called afresh after each frame because the
    // pointers lead into that frame's list.
    auto skin_draws = [&] {
        std::vector<const MeshDraw*> out;
        for (const MeshDraw& d : backend->last.meshes)
            if (d.object && d.object->name() == "Skin") out.push_back(&d);
        return out;
    };
    scene.frame(0.02f);
    ASSERT_EQ(skin_draws().size(), 3u);
    struct Expect { Vector3 at; const Material* material; };
    // The body is at height 1 and the head 0.5 above it, so the part 0.1 above the head lands at
    // 1.6. The third part asked for slot 7 of two and gets the last slot, the eye. The part on the
    // destroyed bone has no entry.
    const Expect expected[] = {{{0, 1, 0}, fur.get()}, {{0, 1.6f, 0}, fur.get()}, {{0.1f, 1.5f, 0.2f}, eye.get()}};
    for (size_t i = 0; i < 3; ++i) {
        const MeshDraw& d = *skin_draws()[i];
        EXPECT_LT((d.model.transform_point({}) - expected[i].at).magnitude(), 1e-5f) << "part " << i;
        EXPECT_EQ(d.material, expected[i].material) << "part " << i;
        // The length of the part's transformed x axis is its scale, so a unit step has to come out
        // as 0.5.
        EXPECT_NEAR((d.model.transform_point({1, 0, 0}) - d.model.transform_point({})).magnitude(), 0.5f, 1e-5f) << "part " << i << " keeps its scale";
    }

    // The skeleton moves and turns: every part goes with its bone.
    body.transform().set_position({2, 1, 0});
    body.transform().set_rotation(Quaternion::euler(0, 90, 0));
    // The renderer's own copy of its first material reaches every part drawn with it.
    Material* own = r.material(0);
    scene.frame(0.02f);
    ASSERT_EQ(skin_draws().size(), 3u);
    // With the body at (2, 1, 0) the head is at (2, 1.5, 0). A yaw of 90 turns the part's offset
    // (0.1, 0, 0.2) into (0.2, 0, -0.1), which together give (2.2, 1.5, -0.1). An offset that was
    // moved but not turned would end at (2.1, 1.5, 0.2).
    EXPECT_LT((skin_draws()[2]->model.transform_point({}) - Vector3(2.2f, 1.5f, -0.1f)).magnitude(), 1e-5f);
    EXPECT_EQ(skin_draws()[0]->material, own);
    EXPECT_EQ(skin_draws()[1]->material, own);
    EXPECT_EQ(skin_draws()[2]->material, eye.get());
}

// ---- meshes --------------------------------------------------------------------------

TEST(ProceduralMeshes, AreConsistentWoundOutwardAndSizedAsDocumented) {
    struct Case { const char* name; Vector3 size; };
    const Case cases[] = {
        {"box", {1, 1, 1}},      {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}},
        {"cylinder", {1, 2, 1}}, {"plane", {10, 0, 10}}, {"quad", {1, 1, 0}},
    };
    // The round primitives' coarse versions (drawn at low quality) have the
    // same size and the same rules in at most half the triangles.
    const std::vector<std::string> with_coarse{"sphere", "capsule", "cylinder"};
    std::vector<std::pair<std::string, const Mesh*>> meshes;
    for (const Case& c : cases) {
        auto m = Mesh::primitive(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        meshes.push_back({c.name, m.get()});
        const bool coarse = std::find(with_coarse.begin(), with_coarse.end(), c.name) != with_coarse.end();
        ASSERT_EQ(m->coarse != nullptr, coarse) << c.name;
        if (!coarse) continue;
        EXPECT_LE(m->coarse->triangle_count() * 2, m->triangle_count()) << c.name;
        EXPECT_EQ(m->coarse->coarse, nullptr);
        meshes.push_back({c.name, m->coarse.get()});
    }
    EXPECT_EQ(Mesh(*Mesh::primitive("sphere")).coarse, nullptr) << "a copy's arrays are its own";
    for (const auto& entry : meshes) {
        const std::string& name = entry.first;
        const Mesh* m = entry.second;
        const Case& c = *std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.name == name; });
        EXPECT_EQ(m->validate(), "") << c.name;
        expect_near(m->bounds_max - m->bounds_min, c.size, 1e-4f, c.name);
        expect_near((m->bounds_max + m->bounds_min) * 0.5f, Vector3::zero(), 1e-4f, c.name);
        ASSERT_GT(m->triangle_count(), 0u) << c.name;
        // Every triangle winds so that its face normal agrees with its vertex
        // normals, and closed shapes have their normals pointing outwards.
        int bad_winding = 0, inward = 0;
        for (size_t i = 0; i < m->indices.size(); i += 3) {
            const Vector3 &a = m->positions[m->indices[i]], &b = m->positions[m->indices[i + 1]],
                          &d = m->positions[m->indices[i + 2]];
            const Vector3 face = Vector3::cross(b - a, d - a);
            const Vector3 n = m->normals[m->indices[i]] + m->normals[m->indices[i + 1]] + m->normals[m->indices[i + 2]];
            if (Vector3::dot(face, n) <= 0) ++bad_winding;
            if (std::string(c.name) != "plane" && std::string(c.name) != "quad" &&
                Vector3::dot(n, (a + b + d) / 3.0f) <= 0)
                ++inward;
        }
        EXPECT_EQ(bad_winding, 0) << c.name;
        EXPECT_EQ(inward, 0) << c.name;
        for (const Vector3& n : m->normals) EXPECT_NEAR(n.magnitude(), 1.0f, 1e-4f) << c.name;
    }
    EXPECT_EQ(Mesh::primitive("quad")->normals[0], Vector3(0, 0, -1)) << "a quad faces a camera looking along +Z";
    EXPECT_EQ(Mesh::primitive("teapot"), nullptr);
    EXPECT_EQ(Mesh::primitive("box"), Mesh::primitive("box")) << "primitives are made once";
}

// ---- the draw list --------------------------------------------------------------------

TEST_F(RenderScene, DrawListHoldsWhatIsLiveAndMarksWhatIsOutOfView) {
    add_camera({0, 1, -5}, {0, 0, 0});
    // The first three boxes differ only in where they stand, and the next two only in how they are
    // switched off: one by its object, one by its component. Each absence from the list therefore
    // has a single cause.
    add_box("InView", {0, 1, 0});
    add_box("Behind", {0, 1, -20});  // behind the camera but near: may shadow what is in view
    add_box("FarBehind", {0, 1, -500});
    add_box("Hidden", {1, 1, 0}).game_object().set_active(false);
    add_box("Disabled", {2, 1, 0}).set_enabled(false);
    GameObject& line_obj = scene.create_object("Line");
    auto& line = line_obj.add_component<LineRenderer>();
    // The width tapers from 0.2 to 0 along the line. Three points make two segments, and each
    // segment is a quad of six indices, so twelve are expected below.
    line.start_width = 0.2f;
    line.end_width = 0.0f;
    line.set_position_count(3);
    line.set_position(0, {0, 0, 0});
    line.set_position(1, {1, 0, 0});
    line.set_position(2, {2, 0, 0});
    GameObject& text_obj = scene.create_object("Label");
    auto& text = text_obj.add_component<TextMesh>();
    text.set_text("100");
    auto particles = std::make_shared<Material>();
    particles->blend = BlendMode::additive;
    scene.create_object("Fire").add_component<Emitter>().m = particles;

    scene.frame(0.02f);
    ASSERT_EQ(backend->frames, 1);
    EXPECT_TRUE(backend->last.has_camera);
    ASSERT_NE(draw_of("InView"), nullptr);
    // Being listed and being visible are separate. A box just behind the camera stays in the list
    // with `visible` false so that its shadow can still be drawn, while one 495 m behind is
    // dropped altogether.
    EXPECT_TRUE(draw_of("InView")->visible);
    ASSERT_NE(draw_of("Behind"), nullptr);
    EXPECT_FALSE(draw_of("Behind")->visible);
    EXPECT_EQ(draw_of("FarBehind"), nullptr);
    EXPECT_EQ(draw_of("Hidden"), nullptr);
    EXPECT_EQ(draw_of("Disabled"), nullptr);
    EXPECT_EQ(draw_of("InView")->material, &RenderSystem::default_material());

    // One batch each for the line and the text, in that order, and one of billboards.
    ASSERT_EQ(backend->last.immediate.size(), 2u);
    const ImmediateBatch& strip = backend->last.immediate[0];
    EXPECT_EQ(strip.kind, ImmediateKind::line);
    EXPECT_EQ(strip.index_count, 2u * 6u);  // two segments of two triangles
    // The strip is 0.2 m wide at the start and comes to a point at the end.
    const auto& v = backend->last.vertices;
    // Each point of the line gives two vertices side by side. The strip comes first in the shared
    // vertex list, so 0 and 1 belong to the first point and 4 and 5 to the third, where the width
    // has reached zero.
    EXPECT_NEAR((v[0].position - v[1].position).magnitude(), 0.2f, 1e-5f);
    EXPECT_NEAR((v[4].position - v[5].position).magnitude(), 0.0f, 1e-5f);
    EXPECT_EQ(backend->last.immediate[1].kind, ImmediateKind::text);
    EXPECT_GT(backend->last.immediate[1].index_count, 0u);
    ASSERT_EQ(backend->last.billboard_batches.size(), 1u);
    // Billboards have their own list of batches beside the immediate ones, so three of them count
    // as one batch here and don't add to the two checked above.
    EXPECT_EQ(backend->last.billboard_batches[0].count, 3u);
    EXPECT_EQ(backend->last.billboard_batches[0].material, particles.get());
    EXPECT_EQ(backend->last.billboards.size(), 3u);

    // Billboards last one frame: nothing submitted, nothing drawn.
    scene.find("Fire")->get_component<Emitter>()->set_enabled(false);
    scene.frame(0.02f);
    // The line and the text are still there without being handed in again, because they come from
    // components that are in the scene, unlike the emitter's billboards.
    EXPECT_EQ(backend->last.immediate.size(), 2u);
    EXPECT_TRUE(backend->last.billboard_batches.empty());
    EXPECT_TRUE(backend->last.billboards.empty());
}

// The shadow modes: each renderer's draws in the colour pass (visible) and in
// the shadow pass (cast_shadows), in view and just behind the camera.
TEST_F(RenderScene, ShadowModesChooseThePassesARendererTakesPartIn) {
    // The camera is at z = -5 looking along +Z, so the two cases at z = -8 are 3 m behind it: out
    // of the picture, but near enough for a shadow to reach it.
    add_camera({0, 1, -5}, {0, 0, 0});
    auto glass = std::make_shared<Material>();
    glass->blend = BlendMode::transparent;
    struct Case {
        const char* name;
        ShadowMode mode;
        Vector3 position;
        bool transparent;
        // A draw is listed exactly when it takes part in at least one of the two passes. An object
        // behind the camera that casts no shadow has neither pass left, and the same goes for
        // shadow-only glass.
        bool listed, colour, shadow;
    };
    const Case cases[] = {
        {"On", ShadowMode::on, {0, 1, 0}, false, true, true, true},
        {"Off", ShadowMode::off, {1, 1, 0}, false, true, true, false},
        {"ShadowOnly", ShadowMode::shadows_only, {-1, 1, 0}, false, true, false, true},
        {"ShadowOnlyBehind", ShadowMode::shadows_only, {0, 1, -8}, false, true, false, true},
        {"OffBehind", ShadowMode::off, {1, 1, -8}, false, false, false, false},
        {"ShadowOnlyGlass", ShadowMode::shadows_only, {2, 1, 0}, true, false, false, false},  // glass casts nothing
    };
    for (const Case& c : cases) {
        MeshRenderer& r = add_box(c.name, c.position, c.transparent ? Asset<Material>("glass", glass) : Asset<Material>());
        r.shadows = c.mode;
    }
    scene.frame(0.02f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshDraw* d = draw_of(c.name);
        // An assertion, because the checks after it read through the pointer. When the draw is
        // rightly missing there is nothing more to check, and the loop moves on.
        ASSERT_EQ(d != nullptr, c.listed);
        if (!d) continue;
        EXPECT_EQ(d->visible, c.colour);
        EXPECT_EQ(d->cast_shadows, c.shadow);
    }
}

// Read-outs anchored to the corners of the screen stay in them on a wide
// window and on a phone held upright, and face the way the camera looks,
// however the camera has turned.
TEST_F(RenderScene, ScreenAnchorsHoldTheirCornerOnEveryScreenShape) {
    Camera& cam = add_camera({1, 2, 3}, {10, 40, 0});
    cam.field_of_view = 70;
    // `anchor` holds the viewport x and y and, as z, the distance in front of the camera in
    // metres. `offset` is in metres along the camera's own axes, so it doesn't depend on the
    // screen's shape.
    struct Corner { const char* name; Vector3 anchor, offset; };
    const Corner corners[] = {
        {"Health", {0, 0, 0.4f}, {0.02f, 0.02f, 0}},
        {"Ammo", {1, 0, 0.4f}, {-0.02f, 0.02f, 0}},
        {"Score", {0.5f, 1, 2}, {0, -0.1f, 0}},
    };
    GameObject& hud = scene.create_object("Hud", &cam.game_object());
    hud.transform().set_local_position({0.3f, -0.2f, 0.5f});  // where the level left it: ignored
    for (const Corner& c : corners) {
        auto& a = scene.create_object(c.name, &hud).add_component<ScreenAnchor>();
        a.anchor = c.anchor;
        a.offset = c.offset;
    }
    struct Screen { int w, h; Vector3 euler; };
    // Each shape comes with a different camera rotation, so an anchor that kept its place from the
    // frame before, or that ignored the camera's turn, would be caught on the next round.
    for (const Screen& screen : {Screen{1280, 720, {10, 40, 0}}, Screen{2340, 1080, {-20, 200, 5}}, Screen{1080, 2340, {0, -90, 0}}}) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        rs().set_screen_size(screen.w, screen.h);
        // The camera has to be turned and the screen resized before the frame, because the anchors
        // are placed while the frame runs.
        cam.transform().set_euler_angles(screen.euler);
        scene.frame(0.02f);
        const Quaternion look = cam.transform().rotation();
        for (const Corner& c : corners) {
            SCOPED_TRACE(c.name);
            const Transform& t = scene.find(std::string("Camera/Hud/") + c.name)->transform();
            // Take the offset away and the object sits on its viewport point.
            const Vector3 on_screen = cam.world_to_viewport_point(t.position() - look * c.offset);
            // The z is compared as well: the read-out must sit at its own distance, 0.4 m for the
            // two lower ones and 2 m for the score.
            expect_near(on_screen, c.anchor, 1e-3f, "viewport point");
            // With the offset it is inside the screen, in from the corner.
            const Vector3 v = cam.world_to_viewport_point(t.position());
            // At 0.4 m a 70 degree view is about 0.56 m high, so Health's 0.02 m offset lifts it
            // to a y of about 0.036. The score hangs 0.1 m down in a view 2.8 m high, which gives
            // about 0.964. An offset with the wrong sign would leave the screen.
            EXPECT_GT(v.x, 0.0f);
            EXPECT_LT(v.x, 1.0f);
            EXPECT_GT(v.y, 0.0f);
            EXPECT_LT(v.y, 1.0f);
            // The absolute value is needed because a quaternion and its negative are the same
            // rotation, so a product of -1 is just as good as 1.
            EXPECT_GT(std::fabs(Quaternion::dot(t.rotation(), look)), 0.9999f) << "faces the way the camera looks";
        }
    }
}

// ---- overlay read-outs sized on the screen ------------------------------------

// The pixels of one text batch's vertices on the screen, [first, first + count)
// of its vertices (all of them by default): lowest and highest corner.
std::pair<Vector2, Vector2> screen_bounds(const DrawList& list, const ImmediateBatch& b, const Camera& cam, size_t first = 0,
                                          size_t count = SIZE_MAX) {
    Vector2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    const uint32_t base = list.indices[b.first_index];  // a batch's vertices follow one another
    uint32_t end = base;
    for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) end = std::max(end, list.indices[i] + 1);
    if (count < end - base - first) end = base + static_cast<uint32_t>(first + count);
    for (uint32_t v = base + static_cast<uint32_t>(first); v < end; ++v) {
        const Vector3 s = cam.world_to_screen_point(list.vertices[v].position);
        lo = {std::min(lo.x, s.x), std::min(lo.y, s.y)};
        hi = {std::max(hi.x, s.x), std::max(hi.y, s.y)};
    }
    return {lo, hi};
}

const ImmediateBatch* text_batch(const DrawList& list, const std::string& name) {
    for (const ImmediateBatch& b : list.immediate)
        if (b.kind == ImmediateKind::text && b.object && b.object->name() == name) return &b;
    return nullptr;
}

size_t batch_vertices(const DrawList& list, const ImmediateBatch& b) {
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i) {
        lo = std::min(lo, list.indices[i]);
        hi = std::max(hi, list.indices[i] + 1);
    }
    return b.index_count ? hi - lo : 0;
}

// The height of a text's glyphs over its line height, in the object's own space.
float glyphs_per_line(const TextMesh& t) {
    float lo = 1e9f, hi = -1e9f;
    for (const Vector3& p : t.glyph_quads()) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    return (hi - lo) / t.character_size;
}

// An overlay read-out held to a least height in millimetres is that tall on
// a phone and on a desktop window (the input's density), at the wide view
// and when a scope narrows it to 20 degrees and shrinks the read-outs hung
// before the camera to match (as scope_zoom does): same size, same place.
// It grows away from its corner, margin and all. Where it is already taller
// (a big screen of low density), or holds no least height, it is drawn as
// it lies.
TEST_F(RenderScene, OverlayTextHoldsItsLeastHeightInMillimetresWhateverTheView) {
    Camera& cam = add_camera({3, 1.6f, -2}, {5, 30, 0});
    GameObject& hud = scene.create_object("Hud", &cam.game_object());
    GameObject& hp = scene.create_object("Health", &hud);
    auto& text = hp.add_component<TextMesh>();
    text.set_text("HP : 100");
    text.character_size = 0.016f;
    text.anchor = TextAnchor::lower_left;
    text.overlay = true;
    auto& corner = hp.add_component<ScreenAnchor>();
    corner.anchor = {0, 0, 0.4f};
    corner.offset = {0.012f, 0.012f, 0};
    const float tan_wide = std::tan(35 * k_deg2rad);
    struct Case {
        const char* name;
        int w, h;
        float px_per_mm, least_mm;
        bool as_it_lies;
    };
    const Case cases[] = {
        {"phone at 420 dpi", 2340, 1080, 420 / 25.4f, 5.2f, false},
        {"desktop window at 160 dpi", 1280, 720, 160 / 25.4f, 5.2f, false},
        {"big screen at 96 dpi", 2560, 1440, 96 / 25.4f, 5.2f, true},
        {"no least height", 2340, 1080, 420 / 25.4f, 0, true},
    };
    float margin_in_lines = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rs().set_screen_size(c.w, c.h);
        scene.service<InputSystem>().set_pixels_per_mm(c.px_per_mm);
        text.min_height_mm = c.least_mm;
        const float line = c.as_it_lies ? text.character_size / (2 * corner.anchor.z * tan_wide) * static_cast<float>(c.h)
                                        : c.least_mm * c.px_per_mm;
        std::pair<Vector2, Vector2> wide;
        for (float fov : {70.0f, 20.0f}) {
            SCOPED_TRACE(fov);
            cam.field_of_view = fov;
            const float k = std::tan(fov * 0.5f * k_deg2rad) / tan_wide;
            hud.transform().set_local_scale({k, k, k});
            scene.frame(0.02f);
            const ImmediateBatch* b = text_batch(backend->last, "Health");
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->overlay);
            const auto [lo, hi] = screen_bounds(backend->last, *b, cam);
            EXPECT_NEAR((hi.y - lo.y) / glyphs_per_line(text), line, 0.01f * line) << "pixels a line spans";
            EXPECT_GT(lo.x, 0.0f);
            EXPECT_GT(lo.y, 0.0f);
            if (fov == 70) {
                wide = {lo, hi};
            } else {
                expect_near({lo.x, lo.y, 0}, {wide.first.x, wide.first.y, 0}, 0.5f, "the scope moves it not");
                expect_near({hi.x, hi.y, 0}, {wide.second.x, wide.second.y, 0}, 0.5f, "the scope grows it not");
            }
        }
        // In from the corner by the same part of a line on every screen.
        const float margin = wide.first.y / line;
        if (margin_in_lines < 0) margin_in_lines = margin;
        EXPECT_NEAR(margin, margin_in_lines, 0.02f) << "the margin grows with the text";
    }
}

// The rim: eight copies of the glyphs in the outline colour, pushed out by
// `outline` of a line on the screen, drawn before the letters, which lie
// where they would without it. A text that is not an overlay is told that
// it takes neither field and is drawn as it lies.
TEST_F(RenderScene, OverlayTextRimsItsLettersAndOnlyOverlaysTakeTheScreenFields) {
    Camera& cam = add_camera({0, 1, 0}, {0, 0, 0});
    cam.field_of_view = 70;
    rs().set_screen_size(1280, 720);
    scene.service<InputSystem>().set_pixels_per_mm(160 / 25.4f);
    GameObject& ammo = scene.create_object("Ammo", &cam.game_object());
    auto& text = ammo.add_component<TextMesh>();
    text.set_text("30 / 120");
    text.character_size = 0.016f;
    text.anchor = TextAnchor::lower_right;
    text.color = {1, 0.8f, 0.35f};
    text.alpha = 0.5f;
    text.overlay = true;
    text.min_height_mm = 5.2f;
    auto& corner = ammo.add_component<ScreenAnchor>();
    corner.anchor = {1, 0, 0.4f};
    corner.offset = {-0.012f, 0.012f, 0};

    scene.frame(0.02f);
    const ImmediateBatch* b = text_batch(backend->last, "Ammo");
    ASSERT_NE(b, nullptr);
    const size_t letters = batch_vertices(backend->last, *b);
    ASSERT_GT(letters, 0u);
    const auto plain = screen_bounds(backend->last, *b, cam);

    text.outline = 0.1f;
    text.outline_color = {0.1f, 0.2f, 0.3f};
    scene.frame(0.02f);
    b = text_batch(backend->last, "Ammo");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(batch_vertices(backend->last, *b), 9 * letters);
    const uint32_t base = backend->last.indices[b->first_index];
    const auto& v = backend->last.vertices;
    const Color rim_colour = Color::rgb(text.outline_color, 0.5f), letter_colour = Color::rgb(text.color, 0.5f);
    for (size_t i = 0; i < 9 * letters; ++i) {
        const Color& c = v[base + i].color;
        const Color& want = i < 8 * letters ? rim_colour : letter_colour;
        ASSERT_TRUE(c.r == want.r && c.g == want.g && c.b == want.b && c.a == want.a) << "vertex " << i;
    }
    const auto filled = screen_bounds(backend->last, *b, cam, 8 * letters);
    expect_near({filled.first.x, filled.first.y, 0}, {plain.first.x, plain.first.y, 0}, 0.05f, "letters stay put");
    expect_near({filled.second.x, filled.second.y, 0}, {plain.second.x, plain.second.y, 0}, 0.05f, "letters stay put");
    const float rim = 0.1f * 5.2f * 160 / 25.4f;
    for (size_t copy = 0; copy < 8; ++copy) {
        SCOPED_TRACE(copy);
        const auto shifted = screen_bounds(backend->last, *b, cam, copy * letters, letters);
        const Vector2 d = shifted.first - filled.first, e = shifted.second - filled.second;
        EXPECT_NEAR(std::hypot(d.x, d.y), rim, 0.05f);
        EXPECT_NEAR(d.x, e.x, 0.05f) << "a copy is moved, not grown";
        EXPECT_NEAR(d.y, e.y, 0.05f);
    }

    text.overlay = false;
    std::vector<std::string> warnings;
    text.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("overlay"), std::string::npos) << warnings[0];
    scene.frame(0.02f);
    b = text_batch(backend->last, "Ammo");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(batch_vertices(backend->last, *b), letters);
    const Matrix4 model = world_matrix(ammo.transform());
    for (size_t i = 0; i < letters; ++i)
        expect_near(v[backend->last.indices[b->first_index] + i].position, model.transform_point(text.glyph_quads()[i]), 1e-5f,
                    "as it lies");
}

// A decal lies in its object's XY plane, `size` metres on a side times the
// object's scale, facing its forward axis, its picture the right way round
// seen from the front. Only live decals with a size, in view, are drawn.
TEST_F(RenderScene, DecalsLieInTheirObjectsPlaneAtTheirSizeAndOnlyLiveOnesInViewDraw) {
    Camera& cam = add_camera({0, 0, -4}, {0, 0, 0});
    auto blood = std::make_shared<Material>();
    blood->blend = BlendMode::transparent;
    const Asset<Material> m("blood", blood);
    // Every decal starts with the blood material and is then changed in one respect through the
    // reference returned, which keeps the cases below to a line each.
    auto add_decal = [&](const char* name, const Vector3& pos, const Vector3& euler, float size) -> Decal& {
        GameObject& o = scene.create_object(name);
        o.transform().set_position(pos);
        o.transform().set_euler_angles(euler);
        Decal& d = o.add_component<Decal>();
        d.material = m;
        d.size = size;
        return d;
    };
    add_decal("Facing", {0, 0, 0}, {0, 180, 0}, 0.8f);  // its face towards the camera
    // A pitch of -90 points the forward axis straight up, so the decal lies on the floor. The
    // uneven scale shows that the object's scale multiplies `size`, per axis.
    add_decal("Floor", {1, -1, 2}, {-90, 0, 0}, 0.5f).game_object().transform().set_local_scale({2, 1, 1});
    add_decal("Behind", {0, 0, -30}, {0, 0, 0}, 1);
    add_decal("Disabled", {0, 0, 1}, {0, 0, 0}, 1).set_enabled(false);
    add_decal("Inactive", {0, 0, 1}, {0, 0, 0}, 1).game_object().set_active(false);
    add_decal("NoSize", {0, 0, 1}, {0, 0, 0}, 0);
    // Clears the material that add_decal() has just set. Such a decal is still drawn, unlike one
    // without a size.
    add_decal("Plain", {-1, 0, 1}, {0, 0, 0}, 1).material = {};
    // The lamp hangs 0.5 m above the floor decal with a range of 1 m. The other two decals drawn
    // are about 2.3 m away from it, so it can't reach them.
    GameObject& lamp = scene.create_object("Lamp");  // reaches the floor decal only
    lamp.transform().set_position({1, -0.5f, 2});
    lamp.add_component<Light>().range = 1;
    scene.frame(0.02f);

    std::vector<std::string> drawn;
    for (const MeshDraw& d : backend->last.decals) drawn.push_back(d.object ? d.object->name() : "?");
    EXPECT_EQ(drawn, (std::vector<std::string>{"Facing", "Floor", "Plain"})) << "in the order they were enabled";
    const auto& decals = backend->last.decals;
    ASSERT_EQ(decals.size(), 3u);
    // All decals share this one unit quad, and their size comes from the model matrix alone. The
    // corner checks therefore take the quad's own positions and transform them.
    const Mesh& quad = Decal::quad();
    EXPECT_EQ(quad.validate(), "");
    for (const MeshDraw& d : decals) EXPECT_EQ(d.mesh, &quad);
    EXPECT_EQ(decals[0].material, blood.get());
    EXPECT_EQ(decals[2].material, &RenderSystem::default_material()) << "no material: the default grey";
    // Corners in the world: uv (0, 0) and (1, 1) of the quad.
    auto corner = [&](const MeshDraw& d, int i) { return d.model.transform_point(quad.positions[static_cast<size_t>(i)]); };
    // Works out the front from the order of the first triangle's corners instead of the stored
    // normals, so a quad with correct normals but reversed winding would still fail.
    auto facing = [&](const MeshDraw& d) {
        const Vector3 a = corner(d, 0), b = corner(d, 1), c = corner(d, 2);
        return Vector3::cross(c - a, b - a).normalized();  // the winding of the first triangle, (0, 2, 1)
    };
    expect_near(corner(decals[0], 0) - corner(decals[0], 2), {-0.8f, -0.8f, 0}, 1e-5f, "0.8 m on a side, upright");
    expect_near(facing(decals[0]), {0, 0, -1}, 1e-5f, "faces along its forward axis, here towards the camera");
    const Vector3 right = cam.transform().right();
    EXPECT_LT(Vector3::dot(corner(decals[0], 0), right), Vector3::dot(corner(decals[0], 1), right))
        << "u runs left to right seen from the front";
    // The quad's corner 0 is at (0.5, -0.5). Size 0.5 and the scale of 2 by 1 make that (0.5,
    // -0.25), and the pitch of -90 lays the decal's lower edge towards +Z, so the corner ends at
    // (1.5, -1, 2.25).
    expect_near(corner(decals[1], 0), {1 + 0.5f, -1, 2 + 0.25f}, 1e-5f, "half a metre, twice as wide by its scale, on the floor");
    expect_near(facing(decals[1]), {0, 1, 0}, 1e-5f, "turned to face up");
    for (const Vector3& n : quad.normals) EXPECT_EQ(n, Vector3(0, 0, 1));
    EXPECT_EQ(decals[0].light_count, 0) << "decals take the lamps that reach them, as meshes do";
    EXPECT_EQ(decals[1].light_count, 1);
    for (const MeshDraw& d : decals) EXPECT_FALSE(d.cast_shadows);

    // Enabled again, a decal draws after the others; off, it is gone.
    scene.find("Disabled")->get_component<Decal>()->set_enabled(true);
    // Taking the first decal out and putting a new one in within the same frame shows that the
    // order follows enabling: "Disabled" was created before "Plain" but draws after it.
    scene.find("Facing")->get_component<Decal>()->set_enabled(false);
    scene.frame(0.02f);
    drawn.clear();
    for (const MeshDraw& d : backend->last.decals) drawn.push_back(d.object->name());
    EXPECT_EQ(drawn, (std::vector<std::string>{"Floor", "Plain", "Disabled"}));
}

TEST(TextMeshLayout, AnchorPlacesTheBlockAndLinesStack) {
    // Layout needs no frame and no backend: the text mesh works out its size and glyph quads when
    // asked.
    Scene scene;
    auto& t = scene.create_object("Read-out").add_component<TextMesh>();
    t.character_size = 0.12f;
    t.set_text("AMMO\n30");
    const Vector2 size = t.size();
    EXPECT_NEAR(size.y, 0.24f, 1e-5f) << "two lines of 0.12 m";
    EXPECT_GT(size.x, 0.0f);
    // Measures the glyph quads afresh on each call, so the result follows whatever anchor is set
    // at that moment. The limits start the wrong way round, so the first point replaces both. With
    // no glyphs they would stay that way, so call it only while there is text.
    auto bounds = [&] {
        Vector3 lo{1e9f, 1e9f, 0}, hi{-1e9f, -1e9f, 0};
        for (const Vector3& p : t.glyph_quads()) {
            lo = Vector3::min(lo, p);
            hi = Vector3::max(hi, p);
        }
        return std::make_pair(lo, hi);
    };
    // Glyphs may overhang their box by a sliver of side bearing.
    const float tol = 0.02f * t.character_size;
    // The tolerance comes to 0.0024 m here, far less than a line's height, so it can't hide a
    // block placed on the wrong side of its anchor.
    t.anchor = TextAnchor::upper_left;
    auto [lo, hi] = bounds();
    EXPECT_GE(lo.x, -tol);
    EXPECT_LE(hi.y, tol) << "upper anchor: the text hangs below the object";
    // With the block hanging from the object, the first line fills 0 down to -0.12, so anything
    // lower belongs to the second line.
    EXPECT_LT(lo.y, -0.12f) << "the second line sits below the first";
    t.anchor = TextAnchor::lower_right;
    std::tie(lo, hi) = bounds();
    EXPECT_LE(hi.x, tol);
    EXPECT_GE(lo.y, -tol);
    // The two lists are parallel, one uv for each corner, and have to be the same length to be
    // read together.
    EXPECT_EQ(t.glyph_uvs().size(), t.glyph_quads().size());
    t.set_text("");
    EXPECT_TRUE(t.glyph_quads().empty());
}

TEST_F(RenderScene, FreeLookCameraFliesWhereItLooksAndLooksOnceTheMouseIsCaught) {
    Camera& cam = add_camera({0, 1, 0}, {0, 90, 0});  // facing +X
    auto& fly = cam.game_object().add_component<FreeLookCamera>();
    fly.move_speed = 5;
    InputSystem& input = scene.service<InputSystem>();
    // Pushed once and then held: the key stays down through all ten frames until it is released
    // below. Ten frames of 0.02 s at 5 m/s make exactly 1 m along +X.
    input.push_key(Key::w, true);
    for (int i = 0; i < 10; ++i) scene.frame(0.02f);
    EXPECT_NEAR(cam.transform().position().x, 5 * 0.02f * 10, 1e-4f);
    EXPECT_NEAR(cam.transform().position().z, 0.0f, 1e-4f);
    input.push_key(Key::w, false);

    // Mouse motion turns nothing until a click has caught the pointer.
    input.push_mouse_motion(0, 50);
    // The movement is spent in this frame while the pointer is free. It must neither turn the
    // camera now nor be saved up for when the click catches the pointer.
    scene.frame(0.02f);
    expect_near(cam.transform().forward(), {1, 0, 0}, 1e-4f, "free pointer");
    input.push_mouse_button(0, true);
    // The click needs a frame of its own before the next movement, so that the pointer is already
    // locked when that movement arrives.
    scene.frame(0.02f);
    EXPECT_EQ(input.state().cursor_lock(), CursorLock::locked);
    input.push_mouse_button(0, false);
    input.push_mouse_motion(0, 50);  // up the screen: look up
    scene.frame(0.02f);
    EXPECT_GT(cam.transform().forward().y, 0.1f);
    // Escape lets the pointer go again, which is what makes it possible to leave the window after
    // a click has caught it.
    input.push_key(Key::escape, true);
    scene.frame(0.02f);
    EXPECT_EQ(input.state().cursor_lock(), CursorLock::none);
}

// ---- level assets -----------------------------------------------------------------------

TEST(RenderAssets, LevelFilesMakeTexturesMaterialsAndMeshes) {
    register_render_components(ComponentRegistry::instance());
    Scene scene;
    const std::string level = R"({
      "assets": {
        "textures": {"planks": {"procedural": "planks", "size": 64, "scale": 4}},
        "materials": {"floor": {"main_texture": "planks", "uv": "world", "tiling": [0.5, 0.5]},
                      "glass": {"color": [0.8, 0.9, 1, 0.3], "blend": "transparent"},
                      "ember": {"main_texture": {"procedural": "burnt", "size": 32}}},
        "meshes": {"box": {"primitive": "box"}, "post": {"primitive": "cylinder", "radius": 0.1, "height": 3},
                   "tri": {"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]], "indices": [0, 1, 2]}}
      },
      "objects": [{"name": "Floor", "components": [{"type": "MeshRenderer", "mesh": "box", "materials": ["floor", "glass"]}]},
                  {"name": "Post", "components": [{"type": "MeshRenderer", "mesh": "post", "materials": ["ember"]}]}]
    })";
    // The name is only a label for messages, as the level comes from the string. An assertion
    // follows, because every later line reads objects that exist only if the load worked.
    const LoadResult r = load_level_text(scene, level, "assets.json");
    ASSERT_TRUE(r.ok) << r.error;
    auto* floor = scene.find("Floor")->get_component<MeshRenderer>();
    ASSERT_EQ(floor->material_count(), 2u);
    // The order of the names in the level's "materials" list is the order of the slots: "floor" is
    // slot 0 and "glass" slot 1.
    EXPECT_EQ(floor->shared_material(0)->uv, UvMode::world);
    ASSERT_NE(floor->shared_material(0)->main_texture.get(), nullptr);
    EXPECT_EQ(floor->shared_material(0)->main_texture->width(), 64);
    EXPECT_TRUE(floor->shared_material(1)->is_transparent());
    EXPECT_FLOAT_EQ(floor->shared_material(1)->color.a, 0.3f);
    auto* post = scene.find("Post")->get_component<MeshRenderer>();
    // The "height" key overrides the primitive's usual 2 m. In the same way "ember" makes its
    // texture in place instead of naming one from the "textures" block, and the width of 32 checks
    // that.
    EXPECT_NEAR(post->mesh->bounds_max.y - post->mesh->bounds_min.y, 3.0f, 1e-4f);
    EXPECT_EQ(post->shared_material()->main_texture->width(), 32);
}

// Blood for decals: a dark red splat on clear, the same for the same seed,
// with `scale` drops flung round it.
TEST(ProceduralTextures, BloodIsADarkRedSplatOnClearWithItsDrops) {
    // Makes one 128 pixel splat. `drops` goes into the procedure's scale, which for this kind says
    // how many drops are flung round the blob. A failure is only recorded here, since a gtest
    // assertion can't be used in a function that returns a value, so the caller has to check for
    // null.
    auto blood = [](uint32_t seed, float drops) {
        Texture::Procedure p;
        p.kind = "blood";
        p.size = 128;
        p.seed = seed;
        p.scale = drops;
        std::string why;
        auto t = Texture::procedural(p, &why);
        EXPECT_NE(t, nullptr) << why;
        return t;
    };
    // Counts the pixels that are more than half opaque, so the faint edge of the splat doesn't
    // count as covered.
    auto covered = [](const Texture& t) {
        int n = 0;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) n += t.get_pixel(x, y).a > 0.5f ? 1 : 0;
        return n;
    };
    for (uint32_t seed : {1u, 2u, 3u, 40u}) {
        auto t = blood(seed, 8);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->wrap, TextureWrap::clamp) << "a splat does not repeat";
        // The last column and row of a 128 pixel texture are 127, so the two passes of this loop
        // check all four corners. Any colour there would smear along the edge, as the texture
        // clamps.
        for (int c : {0, 127}) {
            EXPECT_EQ(t->get_pixel(c, 0).a, 0.0f) << "seed " << seed << ": clear in the corners";
            EXPECT_EQ(t->get_pixel(c, 127).a, 0.0f) << "seed " << seed;
        }
        const Color centre = t->get_pixel(64, 64);
        EXPECT_GT(centre.a, 0.8f) << "seed " << seed << ": thick in the middle";
        EXPECT_LT(centre.r, 0.5f) << "seed " << seed << ": dark";
        EXPECT_GT(centre.r, 5 * centre.g) << "seed " << seed << ": red";
        EXPECT_GT(centre.r, 5 * centre.b) << "seed " << seed;
        // The share is out of 16384 pixels, so the splat has to cover more than about 1300 and
        // less than 8192. The limits are wide because the shape changes with the seed.
        const float share = static_cast<float>(covered(*t)) / (128 * 128);
        EXPECT_GT(share, 0.08f) << "seed " << seed;
        EXPECT_LT(share, 0.5f) << "seed " << seed << ": a splat, not a fill";
        // Both textures have the same seed, so only the number of drops differs, and the
        // comparison shows what the drops add.
        EXPECT_LT(covered(*blood(seed, 0.01f)), covered(*blood(seed, 20))) << "seed " << seed << ": drops add to the blob";
    }
    EXPECT_EQ(blood(5, 8)->pixels(), blood(5, 8)->pixels()) << "the same seed, the same splat";
    EXPECT_NE(blood(5, 8)->pixels(), blood(6, 8)->pixels());
}

// Decals in a level: the fields, and warnings for what would draw wrongly.
TEST(RenderAssets, DecalsLoadFromLevelsAndWarnWhenTheyWouldDrawNothingUseful) {
    register_render_components(ComponentRegistry::instance());
    Scene scene;
    const LoadResult r = load_level_text(scene, R"({
      "assets": {"textures": {"splat": {"procedural": "blood", "size": 64, "seed": 4}},
                 "materials": {"blood": {"main_texture": "splat", "blend": "transparent"}}},
      "objects": [{"name": "Splat", "rotation": [-90, 0, 0], "components": [{"type": "Decal", "material": "blood", "size": 0.3}]},
                  {"name": "Grey", "components": [{"type": "Decal"}]},
                  {"name": "Flat", "components": [{"type": "Decal", "material": "blood", "size": 0}]}]
    })", "decals.json");
    ASSERT_TRUE(r.ok) << r.error;
    const Decal* d = scene.find("Splat")->get_component<Decal>();
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->size, 0.3f);
    ASSERT_NE(d->material.get(), nullptr);
    EXPECT_EQ(d->material->main_texture->width(), 64);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "decals.json:5: /Grey: Decal: has no material, so it draws a plain grey square",
                              "decals.json:6: /Flat: Decal.size: is 0 m; expected above 0 m (it draws nothing)"}));
}

TEST(RenderAssets, MaterialsFindTheTexturesOfTheirOwnLevelWhereverTheyAreListed) {
    register_render_components(ComponentRegistry::instance());
    // The materials stand before the textures they name, so this loads only if the names are
    // looked up without regard to the order of the blocks.
    const std::string first = R"({
      "assets": {"materials": {"floor": {"main_texture": "planks"}, "deck": {"main_texture": "planks"}},
                 "textures": {"planks": {"procedural": "planks", "size": 64}}},
      "objects": [{"name": "Floor", "components": [{"type": "MeshRenderer", "mesh": "box", "materials": ["floor", "deck"]}]}]
    })";
    Scene scene;
    LoadResult r = load_level_text(scene, first, "first.json");
    ASSERT_TRUE(r.ok) << r.error;
    auto* floor = scene.find("Floor")->get_component<MeshRenderer>();
    ASSERT_NE(floor->shared_material(0)->main_texture.get(), nullptr);
    EXPECT_EQ(floor->shared_material(0)->main_texture->width(), 64);
    // Comparing the pointers is what proves the sharing: two separate textures of the same size
    // would pass the width check.
    EXPECT_EQ(floor->shared_material(0)->main_texture.get(), floor->shared_material(1)->main_texture.get())
        << "one texture, loaded once";

    // The next level has no "planks" of its own: the first level's is not it.
    Scene next;
    r = load_level_text(next, R"({"assets": {"materials": {"floor": {"main_texture": "planks"}}}})", "next.json");
    // It must fail although the first scene, with its own "planks", is still alive. An asset's
    // name belongs to the level that declares it.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("next.json:1: assets.materials.floor: main_texture: no textures asset named \"planks\""),
              std::string::npos) << r.error;
}

// An image a library names is looked for beside the library, not the level.
TEST(RenderAssets, ImagesOfAnIncludedLibraryAreFoundBesideIt) {
    register_render_components(ComponentRegistry::instance());
    // The process id is part of the folder's name, so test runs going on at the same time don't
    // write over or delete each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("warren_library_images_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "lib");
    std::ofstream(dir / "lib" / "decals.json") << "{\"assets\": {\"textures\": {\n  \"logo\": {\"file\": \"img/logo.png\"}}}}";
    std::ofstream(dir / "level.json") << R"({"include": ["lib/decals.json"]})";
    Scene scene;
    const LoadResult r = load_level_file(scene, (dir / "level.json").string());
    EXPECT_FALSE(r.ok);
    const std::string lib = (dir / "lib").string();
    // rfind() with a start of 0 can only match at the beginning, so this asks whether the error
    // starts with the text. What follows it, such as the reason the image can't be read, is left
    // open.
    EXPECT_EQ(r.error.rfind(lib + "/decals.json:2: assets.textures.logo: cannot read image " + lib + "/img/logo.png", 0), 0u)
        << r.error;
    // The checks above don't stop the test when they fail, so the folder is removed either way. An
    // assertion in their place would return early and leave it behind.
    std::filesystem::remove_all(dir);
}

TEST(RenderAssets, MeshRenderersNamePrimitivesWithoutDeclaringThem) {
    register_render_components(ComponentRegistry::instance());
    Scene scene;
    const LoadResult r = load_level_text(scene, R"({
      "assets": {"meshes": {"box": {"primitive": "box", "size": [2, 2, 2]}}},
      "objects": [{"name": "Ball", "components": [{"type": "MeshRenderer", "mesh": "sphere"}]},
                  {"name": "Post", "components": [{"type": "MeshRenderer", "mesh": "cylinder"}]},
                  {"name": "Crate", "components": [{"type": "MeshRenderer", "mesh": "box"}]}]
    })", "shapes.json");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    // Gives the mesh's own height from its bounds, without any transform. It expects the object
    // and its mesh to exist, which the assertion on the load has made sure of.
    const auto height = [&](const char* name) {
        const Mesh& m = *scene.find(name)->get_component<MeshRenderer>()->mesh;
        return m.bounds_max.y - m.bounds_min.y;
    };
    EXPECT_NEAR(height("Ball"), 1.0f, 1e-4f);
    // The cylinder is 2 m tall by default, so only the crate shows an override: the built-in box
    // would measure 1, the level's own measures 2.
    EXPECT_NEAR(height("Post"), 2.0f, 1e-4f);
    EXPECT_NEAR(height("Crate"), 2.0f, 1e-4f) << "the level's own \"box\" comes first";

    Scene other;
    const LoadResult bad = load_level_text(
        other, R"({"objects": [{"name": "Ball", "components": [{"type": "MeshRenderer", "mesh": "spher"}]}]})", "bad.json");
    EXPECT_FALSE(bad.ok);
    // The whole message is compared, including the suggestion. The names suggested have to include
    // the built-in primitives, as this level declares no meshes.
    EXPECT_EQ(bad.error, "bad.json:1: /Ball: MeshRenderer.mesh: no meshes asset named \"spher\" (did you mean \"sphere\"?)");
}

TEST(RenderAssets, BadAssetsStopTheLoadWithOneMessageNamingTheKey) {
    register_render_components(ComponentRegistry::instance());
    // `assets` is the inside of the "assets" object without its braces, and `message` is a part of
    // the error that must appear somewhere in it.
    struct Case { const char* assets; const char* message; };
    // Each case holds one mistake, so the message can only come from that. In the last, the mesh
    // has a single vertex 0: its first index is fine, and the second, at position 1, holds 1 and
    // is the first to go past the end.
    const Case cases[] = {
        {R"("textures": {"t": {"procedural": "marble"}})", "unknown procedural texture \"marble\""},
        {R"("textures": {"t": {"procedural": "checker", "size": 1}})", "size: 1 is outside 4..2048"},
        {R"("textures": {"t": {"procedural": "noise", "colour_a": [1, 0, 0]}})", "unknown key \"colour_a\""},
        {R"("textures": {"t": {"file": "no/such.png"}})", "cannot read image"},
        {R"("textures": {"t": {}})", "needs either \"procedural\""},
        {R"("materials": {"m": {"color": [1, 0]}})", "expected a colour [r, g, b]"},
        {R"("materials": {"m": {"color": [2, 0, 0]}})", "colour channels run from 0 to 1"},
        {R"("materials": {"m": {"blend": "glow"}})", "blend: expected one of \"opaque\""},
        {R"("materials": {"m": {"main_texture": "nowhere"}})", "main_texture: no textures asset named \"nowhere\""},
        {R"("materials": {"m": {"main_texture": "plank"}}, "textures": {"planks": {"procedural": "planks"}})",
         "main_texture: no textures asset named \"plank\" (did you mean \"planks\"?)"},
        {R"("materials": {"m": {"smoothness": 2}})", "smoothness: 2 is outside 0..1"},
        {R"("meshes": {"m": {"primitive": "teapot"}})", "unknown primitive \"teapot\""},
        {R"("meshes": {"m": {"primitive": "box", "radius": 2}})", "a box takes no \"radius\""},
        {R"("meshes": {"m": {"vertices": [[0, 0, 0]], "indices": [0, 1, 2]}})", "index 1 is 1, past the last vertex 0"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const std::string level = std::string("{\"assets\": {") + c.assets + "}, \"objects\": []}";
        const LoadResult r = load_level_text(scene, level, "bad.json");
        EXPECT_FALSE(r.ok) << c.assets;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.assets << "\n  gave: " << r.error;
        // Every error has to open with the file's name, so that whoever wrote the level knows
        // where to look whichever asset was wrong.
        EXPECT_EQ(r.error.rfind("bad.json:", 0), 0u) << r.error;
    }
}

// ---- render quality ---------------------------------------------------------------

Light& add_lamp(Scene& scene, const std::string& name, const Vector3& pos, float range,
                LightType type = LightType::point) {
    GameObject& o = scene.create_object(name);
    o.transform().set_position(pos);
    Light& l = o.add_component<Light>();
    l.type = type;
    l.range = range;
    return l;
}

TEST_F(RenderScene, QualityLevelsSetTheShadowFilterLampsPerDrawOrderAndResolution) {
    add_camera({0, 1, -10}, {0, 0, 0});
    // Registered far to near, so only a sorted list has the near one first.
    add_box("Far", {0, 1, 30});
    add_box("Middle", {0, 1, 5});
    add_box("Near", {0, 1, 0});
    // Five lamps 1..5 m to the right of the near box, each reaching it.
    for (int i = 1; i <= 5; ++i) add_lamp(scene, "Lamp " + std::to_string(i), {static_cast<float>(i), 1, 0}, 8);
    RenderSettings& settings = scene.create_object("Environment").add_component<RenderSettings>();

    struct Case {
        RenderQuality setting;
        int taps;
        std::vector<float> near_lamps;  // their distances to the right
        bool near_first;
    };
    const Case cases[] = {
        {RenderQuality::low, 1, {1}, true},
        {RenderQuality::medium, 4, {1, 2, 3, 4}, true},
        {RenderQuality::high, 9, {1, 2, 3, 4, 5}, false},
        {RenderQuality::automatic, 9, {1, 2, 3, 4, 5}, false},  // nothing measured yet: high
    };
    float last_scale = 0;
    int last_map = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(render_quality_name(c.setting));
        settings.quality = c.setting;
        scene.frame(0.02f);
        const DrawList& list = backend->last;
        EXPECT_EQ(list.quality.shadow_taps, c.taps);
        if (c.setting != RenderQuality::automatic) {
            // Each level up draws more pixels and a finer shadow map, up to full resolution.
            EXPECT_GT(list.quality.resolution_scale, last_scale);
            EXPECT_GT(list.quality.shadow_map_size, last_map);
            last_scale = list.quality.resolution_scale;
            last_map = list.quality.shadow_map_size;
        }
        const MeshDraw* near = draw_of("Near");
        ASSERT_NE(near, nullptr);
        std::vector<float> lamps;
        for (int i = 0; i < near->light_count; ++i) lamps.push_back(list.lights[near->lights[i]].position.x);
        EXPECT_EQ(lamps, c.near_lamps) << "with fewer taken than reach it, the nearest win";
        EXPECT_EQ(draw_of("Far")->light_count, 0) << "30 m away, out of every lamp's reach";
        std::vector<std::string> order;
        for (const MeshDraw& d : list.meshes) order.push_back(d.object->name());
        const std::vector<std::string> near_first{"Near", "Middle", "Far"}, as_registered{"Far", "Middle", "Near"};
        EXPECT_EQ(order, c.near_first ? near_first : as_registered);
    }
    EXPECT_EQ(last_scale, 1.0f);

    // The command line's choice wins over the level's, until it is taken back.
    settings.quality = RenderQuality::high;
    rs().set_quality_override(RenderQuality::low);
    scene.frame(0.02f);
    EXPECT_EQ(backend->last.quality.level, RenderQuality::low);
    rs().set_quality_override(std::nullopt);
    scene.frame(0.02f);
    EXPECT_EQ(backend->last.quality.level, RenderQuality::high);
}

// Low quality draws a round primitive with its coarse version, in view and
// in the shadow map alike; a mesh without one is drawn as it is.
TEST_F(RenderScene, LowQualityDrawsRoundPrimitivesCoarse) {
    add_camera({0, 1, -10}, {0, 0, 0});
    add_box("Box", {-2, 1, 0});
    GameObject& ball = scene.create_object("Ball");
    ball.transform().set_position({2, 1, 0});
    ball.add_component<MeshRenderer>().set_primitive("sphere");
    const Mesh* sphere = Mesh::primitive("sphere").get();
    const Mesh* box = Mesh::primitive("box").get();
    for (RenderQuality q : {RenderQuality::high, RenderQuality::medium, RenderQuality::low}) {
        SCOPED_TRACE(render_quality_name(q));
        rs().set_quality_override(q);
        scene.frame(0.02f);
        ASSERT_NE(draw_of("Ball"), nullptr);
        EXPECT_EQ(draw_of("Ball")->mesh, q == RenderQuality::low ? sphere->coarse.get() : sphere);
        EXPECT_EQ(draw_of("Box")->mesh, box);
    }
}

TEST_F(RenderScene, LampsAreSentOnlyToTheDrawsTheirRangeReaches) {
    add_camera({0, 1, -10}, {0, 0, 0});
    // A box and one lamp per case, in a row 15 m apart in view, so no lamp
    // reaches another case's box.
    // A unit box's bounding sphere has a radius of 0.87 m.
    struct Case {
        // Also serves as the box's object name, by which draw_of() finds its draw, so no two cases
        // may share a text.
        const char* what;
        float box_scale;
        // From the centre of the box to the lamp, in metres, so its length less the range is how
        // near the light gets to the centre.
        Vector3 lamp_offset;
        float range;
        LightType type;
        bool sent;
    };
    // A lamp is sent when its distance less its range is below the radius of the box's sphere. 3 -
    // 2 = 1 is more than 0.87, so it misses, while 2.5 - 2 = 0.5 reaches. At scale 4 the radius is
    // 3.46, so even 5 - 2 = 3 is close enough.
    const Case cases[] = {
        {"range ends 0.13 m short of the bounds", 1, {3, 0, 0}, 2, LightType::point, false},
        {"range reaches 0.37 m into the bounds", 1, {2.5f, 0, 0}, 2, LightType::point, true},
        {"lamp inside the box", 1, {0, 0, 0}, 0.5f, LightType::point, true},
        {"a scaled box's bounds grow with it", 4, {5, 0, 0}, 2, LightType::point, true},
        {"spot lamps by their range too", 1, {0, 0, 3}, 2, LightType::spot, false},
        {"spot lamp in reach", 1, {0, 0, 2}, 2, LightType::spot, true},
        {"the sun lights every draw and is never listed for one", 1, {0, 3, 0}, 2, LightType::directional, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The seven cases run from x = -45 to 45, centred on the camera and 70 m in front of it. A
        // new case moves nothing else, but it does make the row longer to the right, and its box
        // has to stay in view to be listed.
        const Vector3 at{(static_cast<float>(i) - 3) * 15.0f, 1, 60};
        MeshRenderer& box = add_box(cases[i].what, at);
        box.transform().set_local_scale({cases[i].box_scale, cases[i].box_scale, cases[i].box_scale});
        add_lamp(scene, std::string("lamp of ") + cases[i].what, at + cases[i].lamp_offset, cases[i].range, cases[i].type);
    }
    scene.frame(0.02f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const MeshDraw* d = draw_of(c.what);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->light_count, c.sent ? 1 : 0) << c.what;
        // The count is tested again because the expectation above doesn't stop the test, and
        // without a light the first index would mean nothing.
        if (c.sent && d->light_count == 1)
            expect_near(backend->last.lights[d->lights[0]].position,
                        Vector3{(static_cast<float>(i) - 3) * 15.0f, 1, 60} + c.lamp_offset, 1e-4f, c.what);
    }
}

// Feeds `seconds` of frames of `frame` seconds each; returns the rungs passed through.
std::vector<int> feed(QualityController& q, float frame, float seconds) {
    std::vector<int> rungs;
    for (float t = 0; t < seconds; t += frame) {
        // What is recorded is the rung reached, not the number of changes, so a result of {1}
        // means exactly one step, from the top to rung 1. The controller keeps its state between
        // calls, so the times of one feed() add to those of the next.
        const int before = q.rung();
        q.add_frame(frame);
        if (q.rung() != before) rungs.push_back(q.rung());
    }
    return rungs;
}

TEST(QualityController, StepsDownWhileFramesStayOverBudgetAndUpWhenThereIsRoom) {
    // A new controller starts on rung 0, the top of the ladder. A higher rung number means a
    // cheaper picture.
    QualityController q;  // no target frame rate: 60, a budget of 16.7 ms
    EXPECT_NEAR(q.budget_seconds(), 1.0f / 60, 1e-6f);
    EXPECT_EQ(q.choice().level, RenderQuality::high);
    EXPECT_EQ(q.choice().resolution_scale, 1.0f);

    // 12 ms is 72% of the 16.7 ms budget, just inside the band where it neither climbs nor steps
    // down. Without such a band it would swing back and forth between two rungs.
    EXPECT_TRUE(feed(q, 0.012f, 5).empty()) << "between 70% and 100% of the budget it holds";
    EXPECT_TRUE(feed(q, 0.025f, 0.8f).empty()) << "over budget, but not yet for a second";
    // Together with the 0.8 s before, this makes 1.3 s over budget: past the first second, but not
    // yet past a second one, so a single step is expected.
    EXPECT_EQ(feed(q, 0.025f, 0.5f), std::vector<int>{1});
    // Held over budget, it walks the whole ladder, a rung a second: the
    // resolution scale first, then the level; every rung costs less.
    const std::vector<int> down = feed(q, 0.025f, 10);
    // Rung 1 was reached before this feed began, so what is left is rung 2 to the last, which is
    // the count less two. At about a rung a second, a ladder of many more than ten rungs would
    // need a longer feed.
    ASSERT_EQ(static_cast<int>(down.size()), QualityController::rung_count() - 2);
    for (int r = 1; r < QualityController::rung_count(); ++r) {
        const auto a = QualityController::rung_at(r - 1), b = QualityController::rung_at(r);
        // Relies on the enum's order, where a lower quality compares as less. A step either drops
        // the level or keeps it and lowers the scale.
        EXPECT_TRUE(b.level < a.level || (b.level == a.level && b.resolution_scale < a.resolution_scale)) << "rung " << r;
        EXPECT_TRUE(b.level == a.level || b.resolution_scale == a.resolution_scale)
            << "rung " << r << ": the scale and the level never drop together";
    }
    EXPECT_EQ(q.choice().level, RenderQuality::low);
    EXPECT_EQ(q.rung(), QualityController::rung_count() - 1) << "and stays at the bottom";

    // Room to spare: a rung up after two seconds under 70% of the budget, not sooner.
    EXPECT_TRUE(feed(q, 0.005f, 1.5f).empty());
    // Makes 2.5 s of quick frames with the 1.5 s before, enough for one climb and not for two. 5
    // ms is 30% of the budget, well under the 70% needed.
    EXPECT_EQ(feed(q, 0.005f, 1.0f), std::vector<int>{QualityController::rung_count() - 2});
    feed(q, 0.005f, 30);
    EXPECT_EQ(q.rung(), 0) << "back at the top";
    EXPECT_EQ(q.choice().level, RenderQuality::high);
}

TEST(QualityController, StallsNonsenseAndTheTargetFrameRate) {
    QualityController q;
    // A level load of three seconds among quick frames is one slow frame.
    feed(q, 0.005f, 1);
    // The stall lasts longer than the one second over budget that costs a rung, so it would cause
    // a step if the frames' raw lengths were simply added up.
    q.add_frame(3.0f);
    EXPECT_TRUE(feed(q, 0.005f, 1).empty());
    // feed() reports only the changes its own frames cause, so a step made by the stall itself
    // would show up nowhere but here.
    EXPECT_EQ(q.rung(), 0);
    // Time values that can't be used go straight in. A NaN that got into a running average or sum
    // would never leave it again, and the controller would be stuck on its rung.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) q.add_frame(bad);
    EXPECT_TRUE(feed(q, 0.005f, 0.5f).empty()) << "unusable times are skipped";

    // At 30 frames a second, 25 ms frames are within the budget of 33 ms.
    q.set_target_frame_rate(30);
    // 25 ms is 75% of the new budget of 33.3 ms, so it holds. The same frames cost a rung below,
    // once the target is back at 60.
    EXPECT_TRUE(feed(q, 0.025f, 5).empty());
    q.set_target_frame_rate(-1);  // none: 60
    EXPECT_EQ(feed(q, 0.025f, 1.5f), std::vector<int>{1});
}

TEST(QualityController, ARungThatFailsRightAfterTheClimbWaitsLongerEachTime) {
    QualityController q;
    // One second over budget makes the step to rung 1. The half second left over isn't enough for
    // another.
    feed(q, 0.025f, 1.5f);
    ASSERT_EQ(q.rung(), 1);
    // The top rung takes 25 ms a frame, the one below 10 ms: each climb fails.
    auto run = [&](float seconds) {
        std::vector<float> climbs;  // seconds from the step down to the next climb
        float since = 0;
        // `t` grows by 10 ms a frame whatever the frame is said to take, so it only limits the
        // number of frames, to about 4000 here. The waits are measured by `since`, which adds up
        // the times really reported.
        for (float t = 0; t < seconds; t += 0.01f) {
            const int before = q.rung();
            // The frame time follows the rung, as it would on a real machine: 25 ms at the top is
            // over the budget, and 10 ms below is 60% of it, quick enough to try the climb again.
            // That keeps the controller going round the same loop.
            q.add_frame(before == 0 ? 0.025f : 0.01f);
            since += before == 0 ? 0.025f : 0.01f;
            // A smaller rung number is a better picture, so this is a climb. The clock starts
            // again on every change, and the step down that follows a failed climb is the last one
            // before the next wait.
            if (q.rung() < before) climbs.push_back(since);
            if (q.rung() != before) since = 0;
        }
        return climbs;
    };
    const std::vector<float> climbs = run(40);
    ASSERT_GE(climbs.size(), 3u);
    // Each wait is the one before and as long again as the last (2 s, then 4 s more, ...).
    EXPECT_NEAR(climbs[1] - climbs[0], 2.0f, 0.25f);
    // Waits of 2, 4 and 8 s differ by 2 and 4. Comparing the differences instead of the waits
    // removes any delay that is common to all of them, such as the time the controller takes to
    // notice the quicker frames.
    EXPECT_NEAR(climbs[2] - climbs[1], 4.0f, 0.25f);
}

TEST_F(RenderScene, AutomaticQualityFollowsTheFrameTimesTheWindowReports) {
    add_camera({0, 1, -5}, {0, 0, 0});
    add_box("Box", {0, 1, 0});
    // Runs frames until `seconds` of reported time have passed. The scene's own step stays at 0.02
    // s throughout: only the time given to add_frame_time() counts for the quality.
    auto frames = [&](float work, float seconds) {
        for (float t = 0; t < seconds; t += work) {
            scene.frame(0.02f);
            rs().add_frame_time(work);
        }
        // One more frame, because the quality chosen after the last reported time is first seen in
        // the frame drawn next.
        scene.frame(0.02f);
        return backend->last.quality;
    };
    EXPECT_EQ(rs().quality_setting(), RenderQuality::automatic) << "without RenderSettings";
    EXPECT_EQ(frames(0.03f, 1.5f).resolution_scale, QualityController::rung_at(1).resolution_scale)
        << "slow frames lower the resolution first";
    // 2.5 s of 5 ms frames are past the two seconds that one climb takes, which is enough to undo
    // the single step down.
    EXPECT_EQ(frames(0.005f, 2.5f).resolution_scale, 1.0f) << "and quick ones raise it again";

    // The clock's target frame rate sets the budget: 30 a second allows 33 ms.
    scene.time().set_target_frame_rate(30);
    // 30 ms is 90% of the 33.3 ms allowed, so the scale stays full. The same frame time cost a
    // rung at the start of this test, under the usual budget.
    EXPECT_EQ(frames(0.03f, 3).resolution_scale, 1.0f);

    // A fixed quality takes no notice of frame times.
    rs().set_quality_override(RenderQuality::medium);
    // 200 ms a frame for 5 s is far over any budget used here and would send the automatic setting
    // down the ladder. With the override in place both the level and the scale must stay those of
    // the medium preset.
    const DrawQuality fixed = frames(0.2f, 5);
    EXPECT_EQ(fixed.level, RenderQuality::medium);
    EXPECT_EQ(fixed.resolution_scale, quality_preset(RenderQuality::medium).resolution_scale);
}

}  // namespace

// A procedural texture is worked out when first read: its size and wrap are
// known at once, a copy made before then reads the same pixels, and what a
// level gets wrong is refused when it is named, not when it is drawn.
TEST(ProceduralTextures, AreWorkedOutWhenFirstReadAndCopiesMatch) {
    for (const std::string& kind : Texture::procedure_kinds()) {
        SCOPED_TRACE(kind);
        Texture::Procedure p;
        p.kind = kind;
        p.size = 32;
        p.seed = 5;
        std::string why;
        auto t = Texture::procedural(p, &why);
        ASSERT_NE(t, nullptr) << why;
        EXPECT_TRUE(t->pending());
        const int side = kind == "solid" ? 4 : 32;
        EXPECT_EQ(t->width(), side);
        EXPECT_EQ(t->height(), side);
        const TextureWrap wrap = t->wrap;
        Texture copy(*t);
        const std::vector<uint8_t> pixels = t->pixels();
        EXPECT_FALSE(t->pending());
        EXPECT_EQ(pixels.size(), static_cast<size_t>(side) * side * 4);
        EXPECT_EQ(copy.pixels(), pixels);
        EXPECT_EQ(t->wrap, wrap);
        // Pixels set on a pending texture land on the worked-out ones.
        auto edited = Texture::procedural(p);
        edited->set_pixel(1, 1, Color(1, 0, 0, 1));
        EXPECT_EQ(edited->get_pixel(1, 1), Color(1, 0, 0, 1));
        EXPECT_EQ(edited->get_pixel(2, 2), t->get_pixel(2, 2));
    }
    struct Bad { const char* kind; int size; float scale; const char* says; };
    for (const Bad& b : {Bad{"marble", 32, 8, "unknown procedural texture \"marble\""}, Bad{"noise", 3, 8, "size 3"},
                         Bad{"noise", 32, 0, "scale 0"}}) {
        Texture::Procedure p;
        p.kind = b.kind;
        p.size = b.size;
        p.scale = b.scale;
        std::string why;
        EXPECT_EQ(Texture::procedural(p, &why), nullptr) << b.kind;
        EXPECT_NE(why.find(b.says), std::string::npos) << why;
    }
}
