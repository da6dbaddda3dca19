#pragma once
// The renderer of a scene: scene.service<RenderSystem>(). Renderers, cameras
// and lights register themselves while they are enabled. Each frame, after
// late_update, render() gathers what the main camera sees into a DrawList
// and hands it to the backend. Without a backend (headless runs) nothing is
// gathered and nothing is drawn, so a frame costs nothing here.
//
//   auto gl = std::make_shared<GlRenderer>(...);      // the window's backend
//   scene.service<RenderSystem>().set_backend(gl);
//
// The main camera is the enabled Camera on an active object tagged
// "MainCamera". With none, the first enabled camera draws the frame.

#include <memory>
#include <optional>
#include <vector>

#include "engine/render/billboard.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_quality.h"
#include "engine/scene/scene.h"

namespace warren {

class Camera;
class Decal;
class Light;
class LineRenderer;
class MeshRenderer;
class RenderSettings;
class TextMesh;

// One segment of a debug view (navigation, physics shapes, aim rays): drawn
// for one frame as a strip that turns to face the camera, with the depth test,
// so the scene in front hides it. Each end is drawn 1% of its distance nearer
// the camera, which leaves it where it is on screen but keeps a line lying on
// a floor or wall from sinking into it.
struct DebugLine {
    Vector3 a, b;                   // world ends, metres
    Color color = Color::white();   // sRGB, alpha blends
    float width = 2;                // pixels on screen, the same near and far
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Draws one frame. Called once per frame from RenderSystem::render.
    virtual void draw(const DrawList& list) = 0;
};

// Records what it was asked to draw, for tests.
class NullRenderBackend : public RenderBackend {
public:
    void draw(const DrawList& list) override {
        last = list;
        ++frames;
    }
    DrawList last;
    int frames = 0;
};

class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene);
    ~RenderSystem() override;

    int order() const override { return 1000; }  // after every other system's render hook
    void render(Scene&) override;

    void set_backend(std::shared_ptr<RenderBackend> backend) { backend_ = std::move(backend); }
    RenderBackend* backend() const { return backend_.get(); }

    // Pixels of the target (the window's drawable size); cameras take their
    // aspect from it. Headless default 1280 x 720.
    void set_screen_size(int width, int height);
    int screen_width() const { return width_; }
    int screen_height() const { return height_; }

    // The scene's main camera (see above), or nullptr.
    Camera* main_camera() const;
    // The camera that draws the frame: the main camera, else the first enabled one.
    Camera* drawing_camera() const;

    // Fills `out` with what the drawing camera sees this frame.
    void gather(DrawList& out);
    // The list of the last frame drawn (empty before the first).
    const DrawList& last_draw_list() const { return list_; }

    // Billboards for this frame (see billboard.h); dropped when nothing draws.
    void draw_billboards(const Material& material, const Billboard* items, size_t count);

    // Debug lines for this frame, copied at once (the array may change right
    // after the call). Call before render (update, late_update or a system's
    // render hook of lower order); they are drawn with this frame and then
    // dropped. Without a backend nothing is kept.
    void draw_lines(const DebugLine* lines, size_t count);
    size_t queued_lines() const { return debug_lines_.size(); }
    // The material of every debug line batch (unlit, blended, both faces).
    static const Material& debug_line_material();

    // The screen's density in pixels per millimetre, which sizes overlay text
    // (TextMesh::min_height_mm): the input's (InputSystem::density), told by
    // the host or assumed.
    float pixels_per_mm() const;

    // Shadows fall within this many metres of the camera.
    float shadow_distance = 40.0f;

    // ---- render quality (render_quality.h) -------------------------------------
    // The command line's choice, over the level's RenderSettings::quality;
    // nothing: the level's (auto without RenderSettings).
    void set_quality_override(std::optional<RenderQuality> q) { quality_override_ = q; }
    // What is asked for: the override, else the level's setting.
    RenderQuality quality_setting() const;
    // What the next frame draws with. In auto, the controller's choice, which
    // stays at high and full resolution until frame times are fed to it.
    DrawQuality quality() const;
    // The window loop's measure of a frame's work in seconds (see
    // QualityController::add_frame); used while the setting is auto, against
    // the clock's target frame rate.
    void add_frame_time(float seconds);
    const QualityController& quality_controller() const { return quality_controller_; }

    // ---- registration (the components call these) ----------------------------
    void add(MeshRenderer& r) { add_to(meshes_, &r); }
    void remove(MeshRenderer& r) { remove_from(meshes_, &r); }
    void add(Decal& d) { add_to(decals_, &d); }
    void remove(Decal& d) { remove_from(decals_, &d); }
    void add(LineRenderer& r) { add_to(lines_, &r); }
    void remove(LineRenderer& r) { remove_from(lines_, &r); }
    void add(TextMesh& r) { add_to(texts_, &r); }
    void remove(TextMesh& r) { remove_from(texts_, &r); }
    void add(Camera& c) { add_to(cameras_, &c); }
    void remove(Camera& c) { remove_from(cameras_, &c); }
    void add(Light& l) { add_to(lights_, &l); }
    void remove(Light& l) { remove_from(lights_, &l); }
    void add(RenderSettings& s) { add_to(settings_, &s); }
    void remove(RenderSettings& s) { remove_from(settings_, &s); }
    const std::vector<Camera*>& cameras() const { return cameras_; }

    // The material of renderers that have none, and of lines and text.
    static const Material& default_material();
    static const Material& default_line_material();
    static const Material& default_text_material();

private:
    template <class T>
    static void add_to(std::vector<T*>& v, T* p) {
        for (T* q : v)
            if (q == p) return;
        v.push_back(p);
    }
    template <class T>
    static void remove_from(std::vector<T*>& v, T* p) {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == p) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));  // keeps the order: stable draws
                return;
            }
    }
    void gather_meshes(DrawList& out, const Matrix4& view_projection);
    void sort_front_to_back(DrawList& out);
    void gather_decals(DrawList& out, const Matrix4& view_projection);
    void gather_lines(DrawList& out);
    void gather_texts(DrawList& out);
    bool gather_screen_text(DrawList& out, const TextMesh& t, const Matrix4& model, float pixels_per_mm);
    void gather_billboards(DrawList& out);
    void gather_debug_lines(DrawList& out);

    Scene& scene_;
    std::shared_ptr<RenderBackend> backend_;
    int width_ = 1280, height_ = 720;
    std::vector<MeshRenderer*> meshes_;
    std::vector<Decal*> decals_;
    std::vector<LineRenderer*> lines_;
    std::vector<TextMesh*> texts_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<RenderSettings*> settings_;
    struct PendingBillboards {
        const Material* material;
        size_t first, count;
    };
    std::vector<Billboard> billboards_;
    std::vector<PendingBillboards> billboard_batches_;
    std::vector<DebugLine> debug_lines_;
    std::vector<std::pair<float, uint32_t>> billboard_order_;  // scratch of the far-to-near sort
    std::vector<Billboard> billboard_sorted_;
    DrawList list_;
    std::optional<RenderQuality> quality_override_;
    QualityController quality_controller_;
    // Scratch of the front-to-back order, kept so a frame allocates nothing once warm.
    std::vector<uint32_t> mesh_order_;
    std::vector<MeshDraw> sorted_meshes_;
    // What gather_meshes draws this frame: each live renderer's own mesh and
    // each of its parts, kept so a frame allocates nothing once warm.
    struct MeshPiece {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        Matrix4 model;
        Vector3 scale;                   // world scale, for the bounding sphere
        size_t first_slot, last_slot;    // the renderer's material slots it is drawn with
    };
    std::vector<MeshPiece> mesh_pieces_;
    // Scratch of the line strips, kept so a frame allocates nothing once warm.
    std::vector<Vector3> line_points_;
    std::vector<float> line_along_;
    // Scratch of an overlay text's corners on the screen (pixels and depth).
    std::vector<Vector3> text_screen_;
};

// The world matrix of a transform (position, rotation and scale up the chain).
Matrix4 world_matrix(const Transform& t);

}  // namespace warren
