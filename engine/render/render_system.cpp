/*
 * Turns the scene's live components into a flat draw list on each render and hands it to the
 * backend. Cameras, lights, meshes, decals, lines and texts come from registered components, while
 * billboards and debug lines are queued by calls and dropped after the render. Gathering settles
 * quality, environment and camera first, then orders the lights, since meshes and decals refer to
 * them by index. Lines, texts and debug lines share one vertex and index buffer, cut into batches
 * that must be opened and closed in turn. Scratch vectors are members, so their storage carries
 * over between frames.
 */
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen_anchor.h"
#include "engine/render/text_mesh.h"
#include "engine/scene/game_object.h"

namespace warren {

namespace {

// The six planes of a view-projection matrix, each (a, b, c, d) with the
// inside where a x + b y + c z + d >= 0.
struct Frustum {
    // In order: left, right, bottom, top, near, far. Each comes from one clip-space bound, for
    // example x >= -w gives row 3 plus row 0. The last two take depth to run from -w to w, so a
    // projection with another depth range would need other planes.
    Vector4 planes[6];
    explicit Frustum(const Matrix4& vp) {
        auto row = [&](int r) { return Vector4(vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)); };
        const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        auto add = [](const Vector4& a, const Vector4& b, float s) {
            return Vector4(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s);
        };
        planes[0] = add(r3, r0, 1);
        planes[1] = add(r3, r0, -1);
        planes[2] = add(r3, r1, 1);
        planes[3] = add(r3, r1, -1);
        planes[4] = add(r3, r2, 1);
        planes[5] = add(r3, r2, -1);
        for (auto& p : planes) {
            // Unit normals make a plane's value at a point a distance in metres, which
            // sphere_visible compares with a radius.
            const float n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (n > 0) p = Vector4(p.x / n, p.y / n, p.z / n, p.w / n);
        }
    }
    // Errs towards visible: a sphere near a corner of the frustum can pass while lying outside. A
    // NaN centre passes as well, because its comparisons are all false.
    bool sphere_visible(const Vector3& c, float radius) const {
        for (const auto& p : planes)
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
        return true;
    }
};

Material make_default() {
    Material m;
    m.name = "default";
    m.color = Color(0.8f, 0.8f, 0.8f);
    return m;
}

// Lines and text share this setup. Blending lets their alpha count, and drawing both faces frees
// the code that builds them from minding the winding.
Material make_unlit(const char* name) {
    Material m;
    m.name = name;
    m.lit = false;
    m.blend = BlendMode::transparent;
    m.double_sided = true;
    return m;
}

bool live(const Component* c) { return c->is_active_and_enabled(); }

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Appends a quad from its corners in order round the edge (lines and text
// draw both faces, so the turn does not matter).
void quad(DrawList& out, const ImmediateVertex& a, const ImmediateVertex& b, const ImmediateVertex& c,
          const ImmediateVertex& d) {
    // Indices count from the start of the shared vertex buffer, so the base must be read before
    // the four corners are added. The two triangles are 0-1-2 and 0-2-3.
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    out.vertices.push_back(a);
    out.vertices.push_back(b);
    out.vertices.push_back(c);
    out.vertices.push_back(d);
    out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Opens a batch.
void begin_batch(DrawList& out, ImmediateKind kind, const Material* material, float distance, Ref<GameObject> object) {
    // The batch covers the indices added from here until end_batch. Batches cannot nest, since
    // end_batch closes whichever one is last in the list.
    ImmediateBatch b;
    b.kind = kind;
    b.material = material;
    b.first_index = static_cast<uint32_t>(out.indices.size());
    b.distance = distance;
    b.object = object;
    out.immediate.push_back(b);
}

void end_batch(DrawList& out) {
    ImmediateBatch& b = out.immediate.back();
    b.index_count = static_cast<uint32_t>(out.indices.size()) - b.first_index;
    // A batch that gained no indices is dropped, so callers may open one before knowing whether
    // anything will be drawn.
    if (b.index_count == 0) out.immediate.pop_back();
}

// The lamps whose range reaches a bounding sphere, into `lit_by` (indices
// into out.lights, ascending, for the backend's grouping); with more than
// `max_lights` reaching it, those reaching deepest into it win (the nearest,
// for equal ranges). Returns how many.
int lamps_reaching(const DrawList& out, const Vector3& centre, float radius, int max_lights, uint16_t* lit_by) {
    // Lights are named by 16-bit indices, so any past that range are left out.
    const size_t light_total = std::min<size_t>(out.lights.size(), UINT16_MAX);
    // Runs parallel to `lit_by`, deepest first. Both hold at most k_max_draw_lights entries, so
    // callers must clamp `max_lights` to that before the call.
    float depth_in[k_max_draw_lights];
    int lit_count = 0;
    // Kept sorted by depth while choosing.
    for (size_t li = 0; li < light_total && max_lights > 0; ++li) {
        const DrawLight& l = out.lights[li];
        if (l.type == LightType::directional) continue;
        // How far the two spheres overlap: a range of 10 and a radius of 1 with centres 8 apart
        // give 3. Zero, negative and NaN results do not count as reaching.
        const float inside = l.range + radius - (l.position - centre).magnitude();
        if (!(inside > 0)) continue;
        // When the list is full, a lamp must be strictly deeper than the shallowest one to get in,
        // so a tie keeps the earlier lamp.
        if (lit_count == max_lights && !(inside > depth_in[lit_count - 1])) continue;
        // Starts at the next free place, or at the last one when full, whose lamp is then
        // overwritten. With room for two and depths 5 and 3, a lamp at 4 takes the second place
        // and the 3 is gone.
        int at = lit_count < max_lights ? lit_count++ : lit_count - 1;
        for (; at > 0 && depth_in[at - 1] < inside; --at) {
            depth_in[at] = depth_in[at - 1];
            lit_by[at] = lit_by[at - 1];
        }
        depth_in[at] = inside;
        lit_by[at] = static_cast<uint16_t>(li);
    }
    // The choice is made, so the order by depth gives way to the order by index.
    for (int a = 1; a < lit_count; ++a)
        for (int b = a; b > 0 && lit_by[b - 1] > lit_by[b]; --b) std::swap(lit_by[b - 1], lit_by[b]);
    return lit_count;
}

// The drawing camera's screen: a world point to pixels from the bottom-left
// corner with its depth in front of the camera, and back.
struct ScreenMap {
    Vector3 eye;
    Quaternion rotation, inverse;
    float tx, ty, width, height;
    explicit ScreenMap(const DrawList& list)
        : eye(list.camera.position), rotation(list.camera.rotation), inverse(list.camera.rotation.inverse()),
          width(static_cast<float>(list.width)), height(static_cast<float>(list.height)) {
        // `ty` and `tx` are half the height and width of the view at one metre of depth. At 60
        // degrees on a 1600 by 900 screen they are about 0.577 and 1.026.
        ty = std::tan(Camera::k_field_of_view_rule.apply(list.camera.field_of_view, 60.0f) * k_deg2rad * 0.5f);
        tx = ty * width / height;
    }
    // The result means something only when its z is above zero: a point behind the camera comes
    // out mirrored, and one at zero depth divides by zero. Callers check z before using x and y.
    Vector3 to_screen(const Vector3& world) const {
        const Vector3 l = inverse * (world - eye);
        return {(l.x / (l.z * tx) + 1) * 0.5f * width, (l.y / (l.z * ty) + 1) * 0.5f * height, l.z};
    }
    // Undoes to_screen when given the same depth; a changed x or y moves the point within the
    // plane at that depth.
    Vector3 to_world(float x, float y, float depth) const {
        return eye + rotation * Vector3((x / width * 2 - 1) * tx * depth, (y / height * 2 - 1) * ty * depth, depth);
    }
};

// The rim of a text: copies of its glyphs pushed these ways, under it.
constexpr float k_diagonal = 0.70710678f;
// The diagonals have length one like the straight directions, so the rim is equally thick all
// round.
constexpr Vector2 k_rim_directions[] = {
    {1, 0}, {-1, 0}, {0, 1}, {0, -1},
    {k_diagonal, k_diagonal}, {-k_diagonal, k_diagonal}, {k_diagonal, -k_diagonal}, {-k_diagonal, -k_diagonal},
};

}  // namespace

Matrix4 world_matrix(const Transform& t) {
    // Multiplies the matrices up the chain of parents instead of combining position, rotation and
    // scale, which keeps the shear that a turned child gets under an unevenly scaled parent.
    const Matrix4 local = Matrix4::trs(t.local_position(), t.local_rotation(), t.local_scale());
    return t.parent() ? world_matrix(*t.parent()) * local : local;
}

RenderSystem::RenderSystem(Scene& scene) : scene_(scene) {}
RenderSystem::~RenderSystem() = default;

const Material& RenderSystem::default_material() {
    // Built on the first call and kept until the program ends, so the draw list can hold its
    // address. The other default materials work the same way.
    static const Material m = make_default();
    return m;
}
const Material& RenderSystem::default_line_material() {
    static const Material m = make_unlit("default line");
    return m;
}
const Material& RenderSystem::debug_line_material() {
    static const Material m = make_unlit("debug line");
    return m;
}
const Material& RenderSystem::default_text_material() {
    static const Material m = make_unlit("default text");
    return m;
}

float RenderSystem::pixels_per_mm() const {
    InputSystem* input = scene_.find_service<InputSystem>();
    return input ? input->density() : k_assumed_pixels_per_mm;
}

void RenderSystem::set_screen_size(int width, int height) {
    // A minimised window may report zero; at least one pixel keeps the divisions by width and
    // height defined.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
}

Camera* RenderSystem::main_camera() const {
    // With several tagged cameras the first in `cameras_` that is live wins.
    for (Camera* c : cameras_)
        if (live(c) && c->game_object().compare_tag(k_main_camera_tag)) return c;
    return nullptr;
}

Camera* RenderSystem::drawing_camera() const {
    if (Camera* c = main_camera()) return c;
    for (Camera* c : cameras_)
        if (live(c)) return c;
    return nullptr;
}

void RenderSystem::draw_billboards(const Material& material, const Billboard* items, size_t count) {
    if (!backend_ || count == 0 || !items) return;
    // Stores a start index and a count, since `billboards_` may move its storage as it grows. The
    // items are copied, but the material is kept by address and must live until the next render.
    billboard_batches_.push_back({&material, billboards_.size(), count});
    billboards_.insert(billboards_.end(), items, items + count);
}

void RenderSystem::draw_lines(const DebugLine* lines, size_t count) {
    if (!backend_ || count == 0 || !lines) return;
    debug_lines_.insert(debug_lines_.end(), lines, lines + count);
}

RenderQuality RenderSystem::quality_setting() const {
    // The override comes first, then the first live RenderSettings, then automatic.
    if (quality_override_) return *quality_override_;
    for (RenderSettings* s : settings_)
        if (live(s)) return s->quality;
    return RenderQuality::automatic;
}

DrawQuality RenderSystem::quality() const {
    const RenderQuality q = quality_setting();
    return q == RenderQuality::automatic ? quality_controller_.choice() : quality_preset(q);
}

void RenderSystem::add_frame_time(float seconds) {
    // Under a fixed level nothing is measured, and the controller keeps its rung for when
    // automatic returns.
    if (quality_setting() != RenderQuality::automatic) return;
    // Read again for each frame, so a change of target takes effect at once.
    quality_controller_.set_target_frame_rate(scene_.time().target_frame_rate());
    quality_controller_.add_frame(seconds);
}

void RenderSystem::render(Scene&) {
    if (backend_) {
        gather(list_);
        backend_->draw(list_);
    }
    // The queues are emptied even without a backend, so what was submitted for one render never
    // shows up in a later one.
    billboards_.clear();
    billboard_batches_.clear();
    debug_lines_.clear();
}

void RenderSystem::gather(DrawList& out) {
    out.clear();
    out.frame = scene_.frame_count();
    out.width = width_;
    out.height = height_;
    // Anything not above 1, a NaN included, becomes one metre.
    out.shadow_distance = shadow_distance > 1 ? shadow_distance : 1.0f;
    out.quality = quality();
    out.environment = DrawEnvironment{};
    for (RenderSettings* s : settings_)
        if (live(s)) {
            out.environment = s->to_environment();
            break;
        }

    Camera* cam = drawing_camera();
    // Without a live camera the list still carries the size, quality and environment, but nothing
    // to draw.
    if (!cam) return;
    out.has_camera = true;
    DrawCamera& dc = out.camera;
    dc.position = cam->transform().position();
    dc.rotation = cam->transform().rotation();
    dc.view = cam->view_matrix();
    dc.projection = cam->projection_matrix();
    dc.field_of_view = cam->field_of_view;
    dc.near_clip = cam->near_clip;
    dc.far_clip = cam->far_clip;
    dc.aspect = cam->aspect();
    dc.clear_to_sky = cam->clear == CameraClear::sky;
    dc.background = Color::rgb(cam->background);
    dc.object = Ref<GameObject>(&cam->game_object());

    // Lights: the shadow-casting sun first, then the rest as registered.
    const double now = scene_.time().time();
    for (Light* l : lights_)
        if (live(l)) out.lights.push_back(l->to_draw_light(now));
    // An insertion sort: stable like std::stable_sort, without its buffer,
    // so a frame allocates nothing here (a scene has few lights).
    auto rank = [](const DrawLight& l) { return l.type == LightType::directional ? (l.shadows ? 0 : 1) : 2; };
    // A lamp, a plain sun and a shadow-casting sun have ranks 2, 1 and 0 and come out reversed.
    // This must be finished before meshes and decals are gathered, because their draws store
    // positions in this array.
    for (size_t i = 1; i < out.lights.size(); ++i)
        for (size_t j = i; j > 0 && rank(out.lights[j]) < rank(out.lights[j - 1]); --j)
            std::swap(out.lights[j], out.lights[j - 1]);

    gather_meshes(out, dc.projection * dc.view);
    if (out.quality.front_to_back) sort_front_to_back(out);
    gather_decals(out, dc.projection * dc.view);
    gather_lines(out);
    gather_texts(out);
    gather_billboards(out);
    gather_debug_lines(out);
}

// Works in two passes: the first lists every mesh to consider with its matrix and range of
// material slots, the second culls each one, picks its lamps and emits a draw per slot.
void RenderSystem::gather_meshes(DrawList& out, const Matrix4& view_projection) {
    const Frustum frustum(view_projection);
    const Vector3 eye = out.camera.position;
    const int max_lights = std::clamp(out.quality.max_lights, 0, k_max_draw_lights);
    // Each renderer's own mesh, with all its material slots, then each of its
    // parts where its bone is, with the one slot it names.
    mesh_pieces_.clear();
    for (MeshRenderer* r : meshes_) {
        if (!live(r)) continue;
        // At least one slot, so a renderer with no materials still draws, with the default one.
        const size_t slots = std::max<size_t>(r->materials.size(), 1);
        if (const Mesh* mesh = r->mesh.get(); mesh && !mesh->indices.empty())
            mesh_pieces_.push_back({r, mesh, world_matrix(r->transform()), r->transform().lossy_scale(), 0, slots - 1});
        for (const MeshPart& part : r->parts) {
            const Mesh* mesh = part.mesh.get();
            // A bone index of 0 stands for the renderer's own object. A bone that is set but
            // yields null makes the part be skipped.
            const GameObject* bone = part.bone.index() != 0 ? part.bone.get() : &r->game_object();
            if (!mesh || mesh->indices.empty() || !bone) continue;
            const Vector3 bs = bone->transform().lossy_scale();
            // A negative slot becomes 0 and one too high becomes the last: with three slots, 7
            // gives 2.
            const size_t slot = part.material < 0 ? 0 : std::min<size_t>(static_cast<size_t>(part.material), slots - 1);
            mesh_pieces_.push_back({r, mesh,
                                    world_matrix(bone->transform()) *
                                        Matrix4::trs(part.position, Quaternion::euler(part.rotation), part.scale),
                                    {bs.x * part.scale.x, bs.y * part.scale.y, bs.z * part.scale.z}, slot, slot});
        }
    }
    for (const MeshPiece& piece : mesh_pieces_) {
        const MeshRenderer* r = piece.renderer;
        // Chosen before the bounds are read, so the sphere below belongs to the mesh that is
        // really drawn.
        const Mesh* mesh = out.quality.coarse_meshes && piece.mesh->coarse ? piece.mesh->coarse.get() : piece.mesh;
        const Matrix4& model = piece.model;
        // Bounding sphere in world space, for culling and sorting.
        const Vector3 centre = model.transform_point((mesh->bounds_min + mesh->bounds_max) * 0.5f);
        const Vector3 s = piece.scale;
        // Half the box's diagonal times the largest scale, which covers the mesh however it is
        // turned. A 2 by 2 by 2 box scaled by (1, 3, 1) gets 1.73 times 3, about 5.2.
        const float radius = (mesh->bounds_max - mesh->bounds_min).magnitude() * 0.5f *
                             std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        // Measured to the centre; taking off the radius gives the nearest point of the sphere.
        // With a shadow distance of 50, a caster out of view is kept while that point is under 75
        // metres away.
        const float distance = (centre - eye).magnitude();
        // A shadow-only renderer is never seen, only its shadow.
        const bool visible = r->shadows != ShadowMode::shadows_only && frustum.sphere_visible(centre, radius);
        // Out of view, it may still throw a shadow into view.
        if (!visible && !(r->casts_shadows() && distance - radius < shadow_distance * 1.5f)) continue;
        uint16_t lit_by[k_max_draw_lights];
        // Lamps are chosen once for the whole piece, and its slots share the result.
        const int lit_count = lamps_reaching(out, centre, radius, max_lights, lit_by);
        for (size_t i = piece.first_slot; i <= piece.last_slot; ++i) {
            MeshDraw d;
            d.mesh = mesh;
            const Material* m = i < r->materials.size() ? r->materials[i].get() : nullptr;
            d.material = m ? m : &default_material();
            // Slots beyond the last submesh repeat it: three materials on two submeshes draw 0, 1
            // and 1. A part has a single slot, so it draws submesh 0 whatever slot it names.
            d.submesh = static_cast<int>(std::min(i - piece.first_slot, mesh->submesh_count() - 1));
            d.model = model;
            d.cast_shadows = r->casts_shadows() && !d.material->is_transparent();
            if (!visible && !d.cast_shadows) continue;  // a transparent slot of a shadow-only renderer
            d.receive_shadows = r->receive_shadows;
            // A draw with this false is here for its shadow alone.
            d.visible = visible;
            d.distance = distance;
            d.object = Ref<GameObject>(&r->game_object());
            d.light_count = static_cast<uint8_t>(lit_count);
            std::copy(lit_by, lit_by + lit_count, d.lights);
            out.meshes.push_back(d);
        }
    }
}

void RenderSystem::sort_front_to_back(DrawList& out) {
    // Nearest first, so the depth test spares the shading of what is hidden.
    // Through an order of indices: equal distances keep the gathered order,
    // and both vectors keep their storage from frame to frame.
    std::vector<uint32_t>& order = mesh_order_;
    order.resize(out.meshes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    const std::vector<MeshDraw>& m = out.meshes;
    // A NaN would break the strict ordering that std::sort relies on, so such a draw counts as
    // infinitely far and goes last.
    auto key = [&](uint32_t i) { return std::isnan(m[i].distance) ? INFINITY : m[i].distance; };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const float ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a < b;
    });
    sorted_meshes_.clear();
    for (uint32_t i : order) sorted_meshes_.push_back(m[i]);
    // `m` refers to out.meshes, so it must not be read as the old order after this swap.
    out.meshes.swap(sorted_meshes_);
}

void RenderSystem::gather_decals(DrawList& out, const Matrix4& view_projection) {
    const Frustum frustum(view_projection);
    const Mesh& quad = Decal::quad();
    const int max_lights = std::clamp(out.quality.max_lights, 0, k_max_draw_lights);
    for (Decal* d : decals_) {
        // The negated test skips a NaN size along with zero and negative ones.
        if (!live(d) || !(d->size > 0) || !std::isfinite(d->size)) continue;
        const Matrix4 model = world_matrix(d->transform()) * Matrix4::trs({}, Quaternion::identity(), {d->size, d->size, 1});
        const Vector3 s = d->transform().lossy_scale();
        const Vector3 centre = model.translation_part();
        // 0.7072 is half the diagonal of a unit square, rounded up. The z scale is left out
        // because the quad is flat.
        const float radius = d->size * 0.7072f * std::max(std::fabs(s.x), std::fabs(s.y));
        if (!frustum.sphere_visible(centre, radius)) continue;
        MeshDraw dd;
        dd.mesh = &quad;
        const Material* m = d->material.get();
        dd.material = m ? m : &default_material();
        dd.model = model;
        dd.cast_shadows = false;
        dd.distance = (centre - out.camera.position).magnitude();
        dd.object = Ref<GameObject>(&d->game_object());
        // Fills the draw's own light list directly, with indices into the lights sorted earlier.
        dd.light_count = static_cast<uint8_t>(lamps_reaching(out, centre, radius, max_lights, dd.lights));
        out.decals.push_back(dd);
    }
}

void RenderSystem::gather_lines(DrawList& out) {
    const Vector3 eye = out.camera.position;
    std::vector<Vector3>& pts = line_points_;
    std::vector<float>& along = line_along_;
    for (LineRenderer* l : lines_) {
        if (!live(l) || l->positions.size() < 2) continue;
        l->world_positions(pts);
        // Repeating the first point closes the loop with one more segment, whose length counts in
        // the ramps.
        if (l->loop) pts.push_back(pts.front());
        const size_t n = pts.size();
        // Distance along the line for the width and colour ramps.
        along.assign(n, 0.0f);
        // Points at 0, 1 and 4 metres along a straight line give t values of 0, 0.25 and 1, so the
        // ramps follow length and not the number of points.
        for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + (pts[i] - pts[i - 1]).magnitude();
        // When the points all coincide, dividing by 1 gives t = 0 instead of 0/0.
        const float total = along.back() > 0 ? along.back() : 1.0f;
        const Material* m = l->material.get() ? l->material.get() : &default_line_material();
        begin_batch(out, ImmediateKind::line, m, (pts[n / 2] - eye).magnitude(), Ref<GameObject>(&l->game_object()));
        const Color c0 = Color::rgb(l->start_color, l->start_alpha), c1 = Color::rgb(l->end_color, l->end_alpha);
        uint32_t prev_a = 0, prev_b = 0;
        for (size_t i = 0; i < n; ++i) {
            // The direction at a point runs from the one before it to the one after, which shares
            // the bend between two segments; at the ends the missing neighbour is the point
            // itself.
            const Vector3 tangent = (pts[std::min(i + 1, n - 1)] - pts[i > 0 ? i - 1 : 0]).normalized();
            // Perpendicular to both the line and the view, so the ribbon turns its flat side to
            // the camera. Seen exactly end on, the product is zero and the world's up takes the
            // place of the view direction.
            Vector3 side = Vector3::cross(tangent, eye - pts[i]).normalized();
            if (side.sqr_magnitude() == 0) side = Vector3::cross(tangent, Vector3::up()).normalized();
            const float t = along[i] / total;
            const float w = mathf::lerp(l->start_width, l->end_width, t) * 0.5f;
            const Color c = Color::lerp(c0, c1, t);
            const uint32_t a = static_cast<uint32_t>(out.vertices.size());
            // Two vertices per point, one on each side. The first texture coordinate is the share
            // of the length and the second runs across the ribbon.
            out.vertices.push_back({pts[i] - side * w, {t, 0}, c});
            out.vertices.push_back({pts[i] + side * w, {t, 1}, c});
            // Joins this pair to the previous one with two triangles; the first point has nothing
            // to join.
            if (i > 0) out.indices.insert(out.indices.end(), {prev_a, a, a + 1, prev_a, a + 1, prev_b});
            prev_a = a;
            prev_b = a + 1;
        }
        end_batch(out);
    }
}

void RenderSystem::gather_texts(DrawList& out) {
    const Vector3 eye = out.camera.position;
    float density = 0;  // asked for once a text needs it
    for (TextMesh* t : texts_) {
        if (!live(t) || t->text.empty()) continue;
        const std::vector<Vector3>& q = t->glyph_quads();
        if (q.empty()) continue;
        Matrix4 model = world_matrix(t->transform());
        if (t->face_camera) {
            // Keep the position and scale, turn the text to face the camera.
            const Vector3 pos = t->transform().position();
            // The direction runs from the eye to the text, so its forward axis points away from
            // the viewer. The camera's up keeps the lines level on a tilted view.
            const Quaternion look = Quaternion::look_rotation(pos - eye, out.camera.rotation.up());
            model = Matrix4::trs(pos, look, t->transform().lossy_scale());
        }
        const std::vector<Vector2>& uv = t->glyph_uvs();
        begin_batch(out, ImmediateKind::text, &t->draw_material(), (model.translation_part() - eye).magnitude(),
                    Ref<GameObject>(&t->game_object()));
        out.immediate.back().overlay = t->overlay;
        const bool on_screen = t->overlay && (t->min_height_mm > 0 || t->outline > 0);
        if (on_screen && t->min_height_mm > 0 && density == 0) density = pixels_per_mm();
        // On failure gather_screen_text has added nothing to the open batch, so the plain path
        // below can fill it without doubling glyphs.
        if (!on_screen || !gather_screen_text(out, *t, model, density)) {
            const Color c = Color::rgb(t->color, t->alpha);
            for (size_t i = 0; i + 3 < q.size(); i += 4)
                quad(out, {model.transform_point(q[i]), uv[i], c}, {model.transform_point(q[i + 1]), uv[i + 1], c},
                     {model.transform_point(q[i + 2]), uv[i + 2], c}, {model.transform_point(q[i + 3]), uv[i + 3], c});
        }
        end_batch(out);
    }
}

// An overlay text held to its least height and rimmed. Its glyphs are taken
// to the screen, grown there about their pivot (the screen point of the
// object's ScreenAnchor, else the object's own) until a line is
// min_height_mm tall, and put back at their depth, so the size on the screen
// owes nothing to the camera's field of view once the least height holds.
// The rim's copies come first, so the letters draw over them. False, with
// nothing added, for a text that cannot be placed so (behind the camera, or
// of no size): it is drawn as it lies.
bool RenderSystem::gather_screen_text(DrawList& out, const TextMesh& t, const Matrix4& model, float pixels_per_mm) {
    const ScreenMap screen(out);
    const Vector3 origin = screen.to_screen(model.translation_part());
    // One character size above the origin in the text's own space; the pixels between the two
    // points are the height of a line.
    const Vector3 top = screen.to_screen(model.transform_point({0, t.character_size, 0}));
    if (!(origin.z > 0) || !(top.z > 0)) return false;
    const float line = std::hypot(top.x - origin.x, top.y - origin.y);  // pixels a line spans as it lies
    if (!(line > 0) || !std::isfinite(line)) return false;
    const float least = t.min_height_mm > 0 ? t.min_height_mm * pixels_per_mm : 0.0f;
    // Only ever enlarges. A least height of 3 mm at 6 pixels per mm is 18 pixels, so a 12 pixel
    // line grows by 1.5 and a 24 pixel line stays.
    const float grow = least > line && std::isfinite(least) ? least / line : 1.0f;
    Vector2 pivot{origin.x, origin.y};
    if (const ScreenAnchor* a = t.game_object().get_component<ScreenAnchor>(); a && a->is_active_and_enabled())
        pivot = {a->anchor.x * screen.width, a->anchor.y * screen.height};

    const std::vector<Vector3>& q = t.glyph_quads();
    text_screen_.clear();
    for (const Vector3& corner : q) {
        const Vector3 s = screen.to_screen(model.transform_point(corner));
        // One corner at or behind the eye gives up the whole text. This loop writes only to the
        // scratch vector, so `out` is still untouched.
        if (!(s.z > 0)) return false;
        // With the pivot at x = 100 and a growth of 1.5, a corner at 110 moves to 115. The depth
        // is carried along for the way back.
        text_screen_.push_back({pivot.x + (s.x - pivot.x) * grow, pivot.y + (s.y - pivot.y) * grow, s.z});
    }
    const std::vector<Vector2>& uv = t.glyph_uvs();
    auto copy = [&](Vector2 shift, const Color& c) {
        auto at = [&](size_t i) {
            const Vector3& p = text_screen_[i];
            return ImmediateVertex{screen.to_world(p.x + shift.x, p.y + shift.y, p.z), uv[i], c};
        };
        for (size_t i = 0; i + 3 < q.size(); i += 4) quad(out, at(i), at(i + 1), at(i + 2), at(i + 3));
    };
    const float outline = TextMesh::k_outline_rule.apply(t.outline, 0.0f);
    if (outline > 0) {
        // The outline is a share of the grown line height, but at least one pixel: 0.1 of a 12
        // pixel line grown by 1.5 gives 1.8 pixels.
        const float rim = std::max(1.0f, outline * line * grow);
        const Color c = Color::rgb(t.outline_color, t.alpha);
        for (const Vector2& d : k_rim_directions) copy(d * rim, c);
    }
    copy({0, 0}, Color::rgb(t.color, t.alpha));
    return true;
}

void RenderSystem::gather_billboards(DrawList& out) {
    const Vector3 eye = out.camera.position;
    // Every submission of one material joins one batch, where the material first came.
    for (size_t i = 0; i < billboard_batches_.size(); ++i) {
        const Material* m = billboard_batches_[i].material;
        bool seen = false;
        // Materials are compared by address. One met at an earlier index was already gathered in
        // full there.
        for (size_t k = 0; k < i && !seen; ++k) seen = billboard_batches_[k].material == m;
        if (seen) continue;
        BillboardBatch batch;
        batch.material = m;
        batch.first = static_cast<uint32_t>(out.billboards.size());
        float far2 = 0;
        for (size_t k = i; k < billboard_batches_.size(); ++k) {
            const PendingBillboards& pb = billboard_batches_[k];
            if (pb.material != m) continue;
            for (size_t j = pb.first; j < pb.first + pb.count; ++j) {
                const Billboard& b = billboards_[j];
                if (!finite(b.position)) continue;  // a NaN particle draws nothing
                out.billboards.push_back(b);
                // The batch's distance is that of its farthest billboard, compared squared so that
                // a single root is enough.
                far2 = std::max(far2, (b.position - eye).sqr_magnitude());
            }
        }
        batch.count = static_cast<uint32_t>(out.billboards.size()) - batch.first;
        // Nothing finite was left, so no batch is added.
        if (batch.count == 0) continue;
        batch.distance = std::sqrt(far2);
        if (m->blend == BlendMode::transparent) {
            // Far to near, ties in the order they came, so each run draws the same.
            billboard_order_.clear();
            for (uint32_t j = 0; j < batch.count; ++j)
                billboard_order_.push_back({(out.billboards[batch.first + j].position - eye).sqr_magnitude(), j});
            std::sort(billboard_order_.begin(), billboard_order_.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            // The batch being built is still the tail of out.billboards, so copying up to the end
            // takes exactly its items. The copy is needed because writing in the new order would
            // overwrite items not yet read.
            billboard_sorted_.assign(out.billboards.begin() + batch.first, out.billboards.end());
            for (uint32_t j = 0; j < batch.count; ++j) out.billboards[batch.first + j] = billboard_sorted_[billboard_order_[j].second];
        }
        out.billboard_batches.push_back(batch);
    }
}

void RenderSystem::gather_debug_lines(DrawList& out) {
    if (debug_lines_.empty()) return;
    const DrawCamera& cam = out.camera;
    const Vector3 eye = cam.position, forward = cam.rotation.forward();
    // Metres that one pixel covers at one metre of depth.
    const float per_pixel = 2.0f * std::tan(cam.field_of_view * 0.5f * k_deg2rad) / static_cast<float>(out.height);
    const float near = cam.near_clip > 0 ? cam.near_clip : 0.01f;
    // Distance 0: after the other blended batches, which draw far to near.
    begin_batch(out, ImmediateKind::line, &debug_line_material(), 0, {});
    for (const DebugLine& l : debug_lines_) {
        // A point, a NaN or an infinite end draws nothing.
        const Vector3 along = l.b - l.a;
        // The limit is on the squared length, so it drops lines shorter than about a thousandth of
        // a millimetre.
        if (!finite(l.a) || !finite(l.b) || !(along.sqr_magnitude() > 1e-12f) ||
            !(l.width > 0) || !std::isfinite(l.width))
            continue;
        const Vector3 tangent = along.normalized();
        const uint32_t base = static_cast<uint32_t>(out.vertices.size());
        for (const Vector3& p : {l.a, l.b}) {
            Vector3 side = Vector3::cross(tangent, eye - p).normalized();
            if (side.sqr_magnitude() == 0) side = Vector3::cross(tangent, Vector3::up()).normalized();
            // A vertical line seen end on defeats both products above, so the camera's right side
            // is used.
            if (side.sqr_magnitude() == 0) side = cam.rotation.right();
            // Depth is measured along the view direction. Holding it to the near plane keeps the
            // width positive for an end behind the camera.
            const float depth = std::max(Vector3::dot(p - eye, forward), near);
            const float half = l.width * 0.5f * per_pixel * depth;
            // Moves the end 1% of the way to the eye, 10 cm at 10 metres, which puts a line drawn
            // on a surface in front of it. On the screen the point stays where it was.
            const Vector3 q = p + (eye - p) * 0.01f;
            out.vertices.push_back({q - side * half, {0, 0}, l.color});
            out.vertices.push_back({q + side * half, {0, 1}, l.color});
        }
        // Vertices 0 and 1 are the two sides at `a`, 2 and 3 those at `b`, which makes the
        // triangles 0-2-3 and 0-3-1.
        out.indices.insert(out.indices.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
    }
    end_batch(out);
}

}  // namespace warren
