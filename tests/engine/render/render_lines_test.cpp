// Debug lines through the null backend: what one frame's draw list holds,
// that it is gone the frame after, the ends that draw nothing, and that a
// frame allocates nothing for them once warm, nor for the lamps and order of
// its meshes at any render quality. Its own executable, because it counts
// every operator new of the process (tests/common/alloc_counter.h).

#include <gtest/gtest.h>

#include <cstddef>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/render_system.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "tests/common/alloc_counter.h"

using namespace warren;

namespace {

// Hands its lines to the renderer every frame while enabled, as a debug view does.
struct LineSource : Component {
    WARREN_COMPONENT(LineSource)
public:
    std::vector<DebugLine> lines;
    void late_update() override { scene().service<RenderSystem>().draw_lines(lines.data(), lines.size()); }
};

const ImmediateBatch* debug_batch(const DrawList& list) {
    for (const ImmediateBatch& b : list.immediate)
        if (b.material == &RenderSystem::debug_line_material()) return &b;
    return nullptr;
}

class DebugLines : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_components(ComponentRegistry::instance());
        rs().set_backend(backend);
        rs().set_screen_size(1280, 720);
        GameObject& cam = scene.create_object("Camera");
        cam.set_tag("MainCamera");
        cam.transform().set_position({0, 2, -10});
        cam.transform().set_euler_angles({20, 0, 0});  // looking ahead and down at the floor
        camera = &cam.add_component<Camera>();
        source = &scene.create_object("Source").add_component<LineSource>();
    }
    RenderSystem& rs() { return scene.service<RenderSystem>(); }

    Scene scene;
    std::shared_ptr<NullRenderBackend> backend = std::make_shared<NullRenderBackend>();
    Camera* camera = nullptr;
    LineSource* source = nullptr;
};

TEST_F(DebugLines, DrawWithTheirFrameFacingTheCameraAtTheirPixelWidthThenGo) {
    const Color red(1, 0, 0, 0.5f), green(0, 1, 0, 1);
    // On the floor: one across the view near by, one running away from the camera.
    source->lines = {{{-2, 0, -4}, {2, 0, -4}, red, 3.0f}, {{1, 0, -2}, {1, 0, 12}, green, 6.0f}};
    scene.frame(0.02f);

    const DrawList& list = backend->last;
    const ImmediateBatch* batch = debug_batch(list);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->kind, ImmediateKind::line);
    EXPECT_EQ(batch->index_count, 2u * 6u);  // a quad of two triangles each
    EXPECT_FALSE(batch->overlay) << "the scene in front hides them";
    EXPECT_TRUE(batch->material->is_transparent()) << "their alpha blends";
    EXPECT_EQ(list.vertices.size(), 8u);
    const Vector3 eye = camera->transform().position();
    for (size_t line = 0; line < 2; ++line) {
        const DebugLine& l = source->lines[line];
        for (int end = 0; end < 2; ++end) {
            SCOPED_TRACE(testing::Message() << "line " << line << " end " << end);
            const Vector3 p = end == 0 ? l.a : l.b;
            const ImmediateVertex& v0 = list.vertices[line * 4 + end * 2];
            const ImmediateVertex& v1 = list.vertices[line * 4 + end * 2 + 1];
            EXPECT_EQ(v0.color.g, l.color.g);
            EXPECT_EQ(v1.color.a, l.color.a);
            // Its width on screen is the same near and far.
            const Vector3 s0 = camera->world_to_screen_point(v0.position), s1 = camera->world_to_screen_point(v1.position);
            EXPECT_NEAR(Vector2(s0.x - s1.x, s0.y - s1.y).magnitude(), l.width, l.width * 0.03f);
            // It sits where the end is on screen, a little nearer the camera,
            // and faces it: the strip runs across the view ray.
            const Vector3 mid = (v0.position + v1.position) * 0.5f;
            const Vector3 sp = camera->world_to_screen_point(p), sm = camera->world_to_screen_point(mid);
            EXPECT_NEAR(sm.x, sp.x, 0.05f);
            EXPECT_NEAR(sm.y, sp.y, 0.05f);
            const float to_eye = (p - eye).magnitude();
            EXPECT_NEAR((mid - eye).magnitude(), to_eye * 0.99f, to_eye * 1e-3f);
            EXPECT_NEAR(Vector3::dot((v1.position - v0.position).normalized(), (p - eye).normalized()), 0.0f, 1e-3f);
        }
    }

    // Nothing queued: nothing drawn the next frame.
    EXPECT_EQ(rs().queued_lines(), 0u);
    source->set_enabled(false);
    scene.frame(0.02f);
    EXPECT_EQ(debug_batch(backend->last), nullptr);
    EXPECT_TRUE(backend->last.vertices.empty());
    EXPECT_EQ(backend->frames, 2);
}

TEST_F(DebugLines, BadLinesDrawNothingAndTheRestStillDraw) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const DebugLine good{{0, 0, 0}, {1, 0, 0}, Color::white(), 2};
    struct Case {
        const char* what;
        DebugLine line;
    };
    const Case cases[] = {
        {"a point", {{1, 0, 1}, {1, 0, 1}, Color::white(), 2}},
        {"a NaN end", {{nan, 0, 0}, {1, 0, 0}, Color::white(), 2}},
        {"an infinite end", {{0, 0, 0}, {0, inf, 0}, Color::white(), 2}},
        {"no width", {{0, 0, 0}, {1, 0, 0}, Color::white(), 0}},
        {"a negative width", {{0, 0, 0}, {1, 0, 0}, Color::white(), -3}},
        {"a NaN width", {{0, 0, 0}, {1, 0, 0}, Color::white(), nan}},
        {"an infinite width", {{0, 0, 0}, {1, 0, 0}, Color::white(), inf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source->lines = {c.line, good};
        scene.frame(0.02f);
        const ImmediateBatch* batch = debug_batch(backend->last);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->index_count, 6u);
        ASSERT_EQ(backend->last.vertices.size(), 4u);
        for (const ImmediateVertex& v : backend->last.vertices)
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        // Only bad ones: no empty batch is left in the list.
        source->lines = {c.line};
        scene.frame(0.02f);
        EXPECT_EQ(debug_batch(backend->last), nullptr);
    }
}

TEST_F(DebugLines, WithoutABackendOrACameraNothingIsKept) {
    rs().set_backend(nullptr);
    source->lines.assign(50, {{0, 0, 0}, {1, 0, 0}, Color::white(), 2});
    rs().draw_lines(source->lines.data(), source->lines.size());
    EXPECT_EQ(rs().queued_lines(), 0u) << "a headless run keeps nothing";

    // A backend but no camera: queued, then dropped with the frame.
    rs().set_backend(backend);
    camera->set_enabled(false);
    scene.frame(0.02f);
    EXPECT_FALSE(backend->last.has_camera);
    EXPECT_EQ(rs().queued_lines(), 0u);
}

TEST_F(DebugLines, AWarmFrameAllocatesNothingWithOrWithoutLines) {
    source->lines.assign(200, {{-1, 0, 0}, {1, 0, 5}, Color::white(), 2});
    for (int i = 0; i < 3; ++i) scene.frame(0.02f);  // warm: the storage has grown
    long before = test::allocations();
    for (int i = 0; i < 10; ++i) scene.frame(0.02f);
    EXPECT_EQ(test::allocations() - before, 0) << "frames drawing the same lines";
    ASSERT_NE(debug_batch(backend->last), nullptr);

    source->set_enabled(false);
    scene.frame(0.02f);
    before = test::allocations();
    for (int i = 0; i < 10; ++i) scene.frame(0.02f);
    EXPECT_EQ(test::allocations() - before, 0) << "frames drawing no lines";
    EXPECT_EQ(debug_batch(backend->last), nullptr);
    EXPECT_EQ(rs().queued_lines(), 0u);
}

// Choosing each mesh's lamps and sorting the meshes nearest first reuse
// their storage too.
TEST_F(DebugLines, AWarmFrameAllocatesNothingForMeshesAndLampsAtAnyQuality) {
    source->set_enabled(false);
    for (int i = 0; i < 40; ++i) {
        GameObject& o = scene.create_object("Crate");
        o.transform().set_position({static_cast<float>(i % 8) * 2 - 8, 0.5f, static_cast<float>(i / 8) * 3});
        o.add_component<MeshRenderer>().set_primitive("box");
        if (i % 4 == 0) o.add_component<Light>().range = 5;
    }
    for (RenderQuality q : {RenderQuality::low, RenderQuality::medium, RenderQuality::high}) {
        rs().set_quality_override(q);
        for (int i = 0; i < 3; ++i) scene.frame(0.02f);
        const long before = test::allocations();
        for (int i = 0; i < 10; ++i) scene.frame(0.02f);
        EXPECT_EQ(test::allocations() - before, 0) << render_quality_name(q);
        ASSERT_EQ(backend->last.meshes.size(), 40u);
    }
}

}  // namespace
