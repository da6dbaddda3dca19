/*
 * Draws one DrawList per call to draw() with OpenGL: the sun's shadow map, opaque meshes, sky,
 * decals, lines and text, billboards, blended things from far to near, and last the overlays.
 * Model matrices of shadow casters and then of copies in view are gathered in instance_data_,
 * uploaded to one buffer and addressed by instance offset. Meshes and textures are uploaded on
 * first use, kept by id and version, and dropped when long unused. The passes share cached GL
 * bindings (bound_vao_, current_program_) and the transparent_ list, so their order matters.
 */
#include "engine/render/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace warren {

namespace {

constexpr int k_instance_floats = 16;  // one model matrix per copy
// Frames a mesh or texture may go undrawn before evict_unused frees its GL objects: 300 is five
// seconds at 60 frames a second. Drawing it later uploads it again.
constexpr uint64_t k_evict_after_frames = 300;

// Approximates the sRGB curve with a plain 2.2 power: 0.5 becomes about 0.22. Negative input is
// raised to 0 first, because pow of a negative base with a fractional exponent is NaN.
float linear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
// The scale is applied after the conversion, so an intensity of 2 doubles the linear light;
// scaling the sRGB value first would multiply it by about 4.6.
Vector3 linear_rgb(const Color& c, float scale = 1.0f) { return {linear(c.r) * scale, linear(c.g) * scale, linear(c.b) * scale}; }

void uniform3(GLint loc, const Vector3& v) {
    if (loc >= 0) gl::Uniform3f(loc, v.x, v.y, v.z);
}
void uniform_matrix(GLint loc, const Matrix4& m) {
    if (loc >= 0) gl::UniformMatrix4fv(loc, 1, GL_FALSE, m.data());
}

// Returns 0 on failure, with the driver's log (cut to fit 2048 bytes) in *error and the shader
// object already deleted, so the caller has nothing to free.
GLuint compile(GLenum stage, const std::string& src, std::string* error) {
    GLuint s = gl::CreateShader(stage);
    const char* text = src.c_str();
    gl::ShaderSource(s, 1, &text, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = log;
        gl::DeleteShader(s);
        return 0;
    }
    return s;
}

// Order of the opaque groups: by material, then mesh, so that state changes
// are few and copies of one mesh with one material sit side by side.
// Copies lit by different lamps cannot share a draw: the lamps are uniforms.
struct GroupKey {
    // Ordered by address, which may differ from run to run; only the grouping matters, not which
    // material comes first.
    const Material* material;
    uint64_t mesh;
    int submesh;
    // Part of the key because u_shadows is a uniform: one draw cannot hold copies that take
    // shadows beside copies that do not.
    bool receive;
    const MeshDraw* draw;  // for its lamps
};
// Dereferences the mesh, so draws without one must be filtered out first, as lay_out_instances
// does. The key points at d and is valid only as long as the draw list is.
GroupKey key_of(const MeshDraw& d) { return {d.material, d.mesh->id(), d.submesh, d.receive_shadows, &d}; }
// Compares indices, not the lamps themselves, so it means something only between draws of one
// DrawList.
bool same_lights(const MeshDraw& a, const MeshDraw& b) {
    return a.light_count == b.light_count && std::equal(a.lights, a.lights + a.light_count, b.lights);
}
// Must agree with operator< below: groups are made by comparing neighbours after the sort, so keys
// that are equal here have to end up side by side.
bool operator==(const GroupKey& a, const GroupKey& b) {
    return a.material == b.material && a.mesh == b.mesh && a.submesh == b.submesh && a.receive == b.receive &&
           same_lights(*a.draw, *b.draw);
}
bool operator<(const GroupKey& a, const GroupKey& b) {
    if (a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.submesh != b.submesh) return a.submesh < b.submesh;
    if (a.receive != b.receive) return a.receive < b.receive;
    const MeshDraw &x = *a.draw, &y = *b.draw;
    // A list that is the beginning of a longer one sorts first: {1}, then {1, 4}, then {2}.
    return std::lexicographical_compare(x.lights, x.lights + x.light_count, y.lights, y.lights + y.light_count);
}

// The lit programs by their index in lit_programs_: the low tier's (one
// shadow tap, one lamp, no highlights, fog and shadow coordinates per
// vertex), then 1, 4 and 9 shadow taps with every lamp and the highlights.
constexpr gl_shaders::Variant k_lit_table[] = {
    {.shadow_taps = 1, .lamps = 1, .highlights = false, .per_vertex = true},
    {.shadow_taps = 1},
    {.shadow_taps = 4},
    {.shadow_taps = 9},
};

// The cheapest lit program that draws what the quality asks for: its
// shadow taps, at least its lamps, and highlights where it wants them.
int lit_variant_for(const DrawQuality& q) {
    // Rounded up to a count the table has: 0 gives 1, 2 gives 4 and 5 gives 9.
    const int taps = q.shadow_taps <= 1 ? 1 : q.shadow_taps <= 4 ? 4 : 9;
    const int lamps = std::clamp(q.max_lights, 0, gl_shaders::k_max_lights);
    int best = -1;
    for (int i = 0; i < static_cast<int>(std::size(k_lit_table)); ++i) {
        const gl_shaders::Variant& v = k_lit_table[i];
        // A request for 1 tap, 1 lamp and no highlights takes entry 0. With highlights, or with 2
        // lamps, entry 0 is passed over and entry 1 is taken.
        if (v.shadow_taps != taps || v.lamps < lamps || (q.highlights && !v.highlights)) continue;
        const gl_shaders::Variant* b = best < 0 ? nullptr : &k_lit_table[best];
        if (!b || v.lamps < b->lamps || (v.lamps == b->lamps && v.highlights == q.highlights)) best = i;
    }
    // With no match the last entry, the one with 9 taps, is used, so the result is a valid index
    // either way.
    return best < 0 ? static_cast<int>(std::size(k_lit_table)) - 1 : best;
}

}  // namespace

// Asks the driver once per name. A uniform the program lacks gives -1, which is cached too; OpenGL
// ignores values set at location -1, so callers need not know which uniforms a variant has.
GLint GlRenderer::ProgramInfo::at(const char* name) {
    auto it = uniforms.find(std::string_view(name));
    if (it != uniforms.end()) return it->second;
    const GLint loc = gl::GetUniformLocation(id, name);
    uniforms.emplace(name, loc);
    return loc;
}

// A GL context must be current, as init creates objects in it. A failed setup is reported through
// ok_ and error_, after which draw and read_pixels return at once.
GlRenderer::GlRenderer(gl::Loader loader, bool gles, int shadow_map_size)
    : gles_(gles), max_shadow_size_(std::clamp(shadow_map_size, 256, 8192)) {
    ok_ = init(loader);
}

GlRenderer::~GlRenderer() {
    // Without loaded entry points there is nothing to call and nothing was created. The tests for
    // zero below let this run after an init that stopped half way.
    if (!gl::loaded()) return;
    for (auto& [id, m] : meshes_) {
        gl::DeleteVertexArrays(1, &m.vao);
        gl::DeleteBuffers(1, &m.vbo);
        gl::DeleteBuffers(1, &m.ibo);
    }
    for (auto& [id, t] : textures_) gl::DeleteTextures(1, &t.id);
    for (auto& taps : lit_programs_)
        for (ProgramInfo& p : taps)
            if (p.id) gl::DeleteProgram(p.id);
    for (ProgramInfo* p : {&depth_, &immediate_, &sky_programs_[0], &sky_programs_[1], &upscale_, &billboard_})
        if (p->id) gl::DeleteProgram(p->id);
    for (GLuint f : {shadow_fbo_, scene_fbo_})
        if (f) gl::DeleteFramebuffers(1, &f);
    for (GLuint t : {shadow_texture_, scene_color_, scene_depth_})
        if (t) gl::DeleteTextures(1, &t);
    for (GLuint b : {instance_vbo_, immediate_vbo_, immediate_ibo_, billboard_vbo_})
        if (b) gl::DeleteBuffers(1, &b);
    for (GLuint v : {immediate_vao_, empty_vao_, billboard_vao_})
        if (v) gl::DeleteVertexArrays(1, &v);
}

std::string GlRenderer::description() const {
    if (!gl::loaded()) return "no OpenGL";
    auto s = [](GLenum e) {
        const GLubyte* p = gl::GetString(e);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string("?");
    };
    return s(GL_RENDERER) + " / " + s(GL_VERSION);
}

// Compiles both stages and links them into p.id. The shader objects are deleted right after
// linking, since the linked program no longer needs them. A program that fails to link keeps its
// id, and the destructor deletes it.
bool GlRenderer::build_program(ProgramInfo& p, gl_shaders::Program prog, const gl_shaders::Variant& v) {
    std::string err;
    GLuint vs = compile(GL_VERTEX_SHADER, gl_shaders::shader_source(prog, true, gles_, v), &err);
    if (!vs) {
        error_ = str("the ", gl_shaders::program_name(prog), " vertex shader does not compile: ", err);
        return false;
    }
    GLuint fs = compile(GL_FRAGMENT_SHADER, gl_shaders::shader_source(prog, false, gles_, v), &err);
    if (!fs) {
        gl::DeleteShader(vs);
        error_ = str("the ", gl_shaders::program_name(prog), " fragment shader does not compile: ", err);
        return false;
    }
    p.id = gl::CreateProgram();
    gl::AttachShader(p.id, vs);
    gl::AttachShader(p.id, fs);
    gl::LinkProgram(p.id);
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        gl::GetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error_ = str("the ", gl_shaders::program_name(prog), " shaders do not link: ", log);
        return false;
    }
    return true;
}

// Stops at the first failure with the reason in error_. Objects made before that stay in their
// members for the destructor to delete.
bool GlRenderer::init(gl::Loader loader) {
    if (!gl::load(loader, &error_)) return false;
    using gl_shaders::Program;
    static_assert(std::size(k_lit_table) == k_lit_variants, "a lit program for each variant");
    // Each variant is built twice, index 1 with the cutout flag, which is the pair use_lit chooses
    // from. All are compiled here, so a shader fault shows at start and a change of quality
    // compiles nothing.
    for (int i = 0; i < k_lit_variants; ++i)
        for (int cutout = 0; cutout < 2; ++cutout) {
            gl_shaders::Variant v = k_lit_table[i];
            v.cutout = cutout == 1;
            if (!build_program(lit_programs_[i][cutout], Program::lit, v)) return false;
        }
    if (!build_program(depth_, Program::shadow_depth) || !build_program(immediate_, Program::immediate) ||
        !build_program(sky_programs_[0], Program::sky, {.sky_glow = false}) ||
        !build_program(sky_programs_[1], Program::sky) || !build_program(upscale_, Program::upscale) ||
        !build_program(billboard_, Program::billboard))
        return false;

    // Anisotropic filtering keeps floors sharp at grazing angles.
    GLint n = 0;
    gl::GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(gl::GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && (std::strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0 ||
                  std::strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0)) {
            GLint max = 0;
            gl::GetIntegerv(gl::k_max_texture_max_anisotropy, &max);
            // A driver that offers 16 samples is held to 8.
            max_anisotropy_ = static_cast<float>(std::min(max, 8));
        }
    }
    gl::GetError();  // a context without the query may have complained

    // The sun's shadow map: a depth texture compared in the shader, made at
    // its largest size so that a fault shows now.
    gl::GenTextures(1, &shadow_texture_);
    gl::BindTexture(GL_TEXTURE_2D, shadow_texture_);
    shadow_size_ = max_shadow_size_;
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a lookup returns the result of testing the reference depth (less or
    // equal passes) instead of the stored depth, and linear filtering lets the hardware blend
    // neighbouring results.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl::GenFramebuffers(1, &shadow_fbo_);
    gl::BindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture_, 0);
    // The framebuffer has depth only, so drawing and reading of colour are both switched off; some
    // drivers call it incomplete otherwise.
    const GLenum none = GL_NONE;
    gl::DrawBuffers(1, &none);
    gl::ReadBuffer(GL_NONE);
    const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error_ = str("the shadow map framebuffer is incomplete (status 0x", std::hex, status, ")");
        return false;
    }

    gl::GenBuffers(1, &instance_vbo_);
    gl::GenVertexArrays(1, &immediate_vao_);
    gl::GenBuffers(1, &immediate_vbo_);
    gl::GenBuffers(1, &immediate_ibo_);
    gl::BindVertexArray(immediate_vao_);
    gl::BindBuffer(GL_ARRAY_BUFFER, immediate_vbo_);
    // The index buffer binding is stored in the vertex array, so it is made while immediate_vao_
    // is bound; transparent_pass and overlay_pass later bind the vertex array alone.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, immediate_ibo_);
    const GLsizei stride = sizeof(ImmediateVertex);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImmediateVertex, position)));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImmediateVertex, uv)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImmediateVertex, color)));
    gl::BindVertexArray(0);
    // Holds no attributes: the sky and the upscale draw three vertices without any buffer, but a
    // core profile still wants a vertex array bound.
    gl::GenVertexArrays(1, &empty_vao_);
    // Billboards: every attribute steps once per instance; each batch points
    // them at its first billboard (draw_billboard_batch).
    gl::GenVertexArrays(1, &billboard_vao_);
    gl::GenBuffers(1, &billboard_vbo_);
    gl::BindVertexArray(billboard_vao_);
    for (GLuint a = 0; a < 5; ++a) {
        gl::EnableVertexAttribArray(a);
        gl::VertexAttribDivisor(a, 1);
    }
    gl::BindVertexArray(0);

    // OpenGL keeps an error until it is read, so this one check covers the calls made since the
    // GetError above.
    const GLenum e = gl::GetError();
    if (e != GL_NO_ERROR) {
        error_ = str("OpenGL error 0x", std::hex, e, " while setting up the renderer");
        return false;
    }
    return true;
}

// Returns the mesh's GL copy, uploading it on first use or when its version has changed; a changed
// mesh keeps its buffer names and only their contents are replaced. New positions or indices reach
// the screen only with a new version. The call also marks the mesh as used this frame, which holds
// off eviction.
GlRenderer::GpuMesh& GlRenderer::gpu_mesh(const Mesh& m) {
    GpuMesh& g = meshes_[m.id()];
    g.last_used = frame_;
    if (g.vao && g.version == m.version()) return g;
    if (!g.vao) {
        gl::GenVertexArrays(1, &g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::GenBuffers(1, &g.ibo);
    }
    g.version = m.version();
    // Interleaved: position, normal, uv.
    std::vector<float> v;
    v.reserve(m.positions.size() * 8);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const Vector3& p = m.positions[i];
        // Short normal or uv arrays are padded, with up and (0, 0), so that each vertex has its 8
        // floats.
        const Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3::up();
        const Vector2 uv = i < m.uvs.size() ? m.uvs[i] : Vector2{};
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    gl::BindVertexArray(g.vao);
    // Recorded because draw_group compares against it; a stale value would let it skip a bind and
    // draw with another mesh's buffers.
    bound_vao_ = g.vao;
    gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                   GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // The four columns of the model matrix, advancing once per instance. Their pointers are not
    // set here, since they depend on where a group starts; bind_instances sets them before each
    // draw.
    for (GLuint a = 3; a < 7; ++a) {
        gl::EnableVertexAttribArray(a);
        gl::VertexAttribDivisor(a, 1);
    }
    return g;
}

// Keyed by id and version like gpu_mesh. Wrap and magnification are read from the texture only on
// upload, while the minification filter is checked on each call because it also follows the
// frame's quality. The work is done on unit 0, so the shadow map on unit 1 stays bound.
GLuint GlRenderer::gpu_texture(const Texture& t) {
    GpuTexture& g = textures_[t.id()];
    g.last_used = frame_;
    if (g.id && g.version == t.version()) {
        set_filter(g, t);
        return g.id;
    }
    if (!g.id) gl::GenTextures(1, &g.id);
    g.version = t.version();
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, g.id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The sRGB format makes the hardware turn texels into linear light when sampling, to match the
    // colours passed through linear_rgb; alpha is left alone.
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
    const bool point = t.filter == TextureFilter::point;
    const GLint wrap = t.wrap == TextureWrap::clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    gl::GenerateMipmap(GL_TEXTURE_2D);
    g.sharp = !sharp_textures_;  // so that set_filter sets both filters now
    set_filter(g, t);
    return g.id;
}

// The filter of a smooth texture follows the frame's quality: trilinear and
// anisotropic, or bilinear from the nearest mip level (a texture sample on
// a software rasteriser costs several times less). Set only when it changes.
void GlRenderer::set_filter(GpuTexture& g, const Texture& t) {
    if (g.sharp == sharp_textures_) return;
    g.sharp = sharp_textures_;
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, g.id);
    if (t.filter == TextureFilter::point) {
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        return;
    }
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g.sharp ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    // A value of 1 switches anisotropy off again for a texture that was sharp before.
    if (max_anisotropy_ > 1)
        gl::TexParameterf(GL_TEXTURE_2D, gl::k_texture_max_anisotropy, g.sharp ? max_anisotropy_ : 1.0f);
}

void GlRenderer::evict_unused() {
    // Sweeps on every 60th frame: a mesh last drawn in frame 100 survives the sweep at 360 (260
    // frames) and goes at 420 (320 frames). draw clears bound_vao_ just before, so a vertex array
    // name freed here and handed out again cannot be mistaken for the bound one.
    if (frame_ % 60 != 0) return;
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (frame_ - it->second.last_used > k_evict_after_frames) {
            gl::DeleteVertexArrays(1, &it->second.vao);
            gl::DeleteBuffers(1, &it->second.vbo);
            gl::DeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame_ - it->second.last_used > k_evict_after_frames) {
            gl::DeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Points attributes 3 to 6 at the matrices from first_instance on; instance 10 starts at byte 640.
// The pointers live in the bound vertex array, so the mesh's must be bound first, as draw_group
// does. Moving them stands in for a base-instance argument, which OpenGL ES 3 draws lack.
void GlRenderer::bind_instances(uint32_t first_instance) {
    gl::BindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    const GLsizei stride = k_instance_floats * sizeof(float);
    for (GLuint c = 0; c < 4; ++c)
        gl::VertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<void*>(static_cast<size_t>(first_instance) * stride + c * 4 * sizeof(float)));
}

// Sets culling, blending and depth writing together for each mode, so nothing carries over from
// the material drawn before.
void GlRenderer::set_blend(BlendMode mode, bool double_sided) {
    if (double_sided) gl::Disable(GL_CULL_FACE);
    else gl::Enable(GL_CULL_FACE);
    switch (mode) {
        case BlendMode::opaque:
        case BlendMode::cutout:
            gl::Disable(GL_BLEND);
            gl::DepthMask(GL_TRUE);
            break;
        case BlendMode::transparent:
            gl::Enable(GL_BLEND);
            // Colour is mixed by the source alpha, while alpha itself accumulates: 0.5 over 0.5
            // gives 0.5 + 0.5 * 0.5 = 0.75.
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Blended surfaces are still tested against the opaque ones but write no depth, so one
            // does not cut out another drawn after it.
            gl::DepthMask(GL_FALSE);
            break;
        case BlendMode::additive:
            gl::Enable(GL_BLEND);
            // Colour is added in full and the target's alpha stays as it was.
            gl::BlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            gl::DepthMask(GL_FALSE);
            break;
    }
}

GlRenderer::ProgramInfo& GlRenderer::use_lit(const Material& m) {
    // Picks the cutout or the plain program of the frame's variant, which draw has put in lit_.
    // The cached current_program_ spares repeated UseProgram calls, so code that calls UseProgram
    // itself must update it before the next use_lit.
    ProgramInfo& p = *lit_[m.blend == BlendMode::cutout ? 1 : 0];
    if (current_program_ != p.id) {
        gl::UseProgram(p.id);
        current_program_ = p.id;
    }
    return p;
}

// The program p must be in use, because uniforms are written to the current program: call use_lit
// first.
void GlRenderer::set_material(ProgramInfo& p, const Material& m, bool receive_shadows) {
    const Vector3 c = linear_rgb(m.color);
    gl::Uniform4f(p.at("u_color"), c.x, c.y, c.z, m.color.a);
    gl::Uniform4f(p.at("u_tiling_offset"), m.tiling.x, m.tiling.y, m.offset.x, m.offset.y);
    gl::Uniform1i(p.at("u_world_uv"), m.uv == UvMode::world ? 1 : 0);
    gl::Uniform1i(p.at("u_lit"), m.lit ? 1 : 0);
    gl::Uniform1f(p.at("u_cutoff"), m.blend == BlendMode::cutout ? 0.5f : 0.0f);
    gl::Uniform1f(p.at("u_smoothness"), mathf::clamp01(m.smoothness));
    uniform3(p.at("u_emission"), linear_rgb(m.emission));
    // has_shadow_ tells whether shadow_pass drew a map this frame; without one, the texture's old
    // contents must not count as shadows.
    gl::Uniform1i(p.at("u_shadows"), receive_shadows && has_shadow_ ? 1 : 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, gpu_texture(m.texture_or_white()));
    set_blend(m.blend, m.double_sided);
}

// Uniforms keep their values per program, so each program needs this once a frame while it is in
// use. It must run after shadow_pass, which sets shadow_matrix_ and may change shadow_size_.
void GlRenderer::set_frame_uniforms(ProgramInfo& p, const DrawList& list) {
    const DrawEnvironment& env = list.environment;
    uniform_matrix(p.at("u_view_projection"), list.camera.projection * list.camera.view);
    uniform3(p.at("u_camera_position"), list.camera.position);
    const Vector3 fog = linear_rgb(env.fog_color);
    gl::Uniform4f(p.at("u_fog"), fog.x, fog.y, fog.z, env.fog_density);
    gl::Uniform1i(p.at("u_texture"), 0);
    // The immediate and billboard programs stop here, as they are given no lights or shadows.
    if (&p != lit_[0] && &p != lit_[1]) return;
    uniform3(p.at("u_ambient_sky"), linear_rgb(env.ambient_sky, env.ambient_intensity));
    uniform3(p.at("u_ambient_ground"), linear_rgb(env.ambient_ground, env.ambient_intensity));
    gl::Uniform1f(p.at("u_exposure"), env.exposure);
    gl::Uniform1i(p.at("u_shadow_map"), 1);
    uniform_matrix(p.at("u_shadow_matrix"), shadow_matrix_);
    // The first value is one shadow texel in map coordinates (1/2048 at size 2048), the last one
    // and a half texels in metres.
    gl::Uniform3f(p.at("u_shadow_params"), 1.0f / static_cast<float>(shadow_size_), 0.0008f, shadow_texel_world_ * 1.5f);
    gl::Uniform1i(p.at("u_light_count"), 0);
    // It still points into an earlier frame's draw list, which may be gone. Clearing it makes the
    // next set_lights upload without comparing.
    p.lights_of = nullptr;

    const DrawLight* sun = nullptr;
    // The first directional light is the sun and further ones are ignored. Without one, the colour
    // is zero and the direction just a valid unit vector.
    for (const DrawLight& l : list.lights)
        if (l.type == LightType::directional) {
            sun = &l;
            break;
        }
    uniform3(p.at("u_sun_direction"), sun ? sun->direction.normalized() : Vector3::down());
    uniform3(p.at("u_sun_color"), sun ? linear_rgb(sun->color, sun->intensity) : Vector3::zero());
}

void GlRenderer::set_lights(ProgramInfo& p, const DrawList& list, const MeshDraw& d) {
    // Skips the upload when this program already holds the same lamps. That is remembered per
    // program, as the uniforms are.
    if (p.lights_of && same_lights(*p.lights_of, d)) return;
    p.lights_of = &d;
    float lights[3][4 * gl_shaders::k_max_lights] = {};
    int count = 0;
    for (int i = 0; i < d.light_count && i < gl_shaders::k_max_lights; ++i) {
        // Entries that are out of range or directional are skipped without leaving a gap, because
        // count, not i, places the values.
        if (d.lights[i] >= list.lights.size()) continue;
        const DrawLight& l = list.lights[d.lights[i]];
        if (l.type == LightType::directional) continue;
        const Vector3 c = linear_rgb(l.color, l.intensity);
        float* pos = &lights[0][count * 4];
        float* col = &lights[1][count * 4];
        float* spot = &lights[2][count * 4];
        pos[0] = l.position.x; pos[1] = l.position.y; pos[2] = l.position.z; pos[3] = l.range;
        // The fourth value tells the kinds apart: 2 for a spot, 1 for a point light.
        col[0] = c.x; col[1] = c.y; col[2] = c.z; col[3] = l.type == LightType::spot ? 2.0f : 1.0f;
        const Vector3 dir = l.direction.normalized();
        // The cosine of half the cone: a spot_angle of 30 gives cos 15 degrees, about 0.966.
        spot[0] = dir.x; spot[1] = dir.y; spot[2] = dir.z; spot[3] = std::cos(l.spot_angle * 0.5f * k_deg2rad);
        ++count;
    }
    gl::Uniform1i(p.at("u_light_count"), count);
    if (count > 0) {
        gl::Uniform4fv(p.at("u_light_position"), count, lights[0]);
        gl::Uniform4fv(p.at("u_light_color"), count, lights[1]);
        gl::Uniform4fv(p.at("u_light_spot"), count, lights[2]);
    }
}

bool GlRenderer::resize_shadow_map(int size) {
    // Held to the size init created: with a maximum of 2048, a request for 4096 gives 2048.
    size = std::clamp(size, 256, max_shadow_size_);
    if (size == shadow_size_) return true;
    gl::BindTexture(GL_TEXTURE_2D, shadow_texture_);
    // New storage under the same texture name, so the sampling parameters and the attachment to
    // shadow_fbo_ stay. This has to come before draw_shadow_map, which takes its viewport and
    // texel size from shadow_size_.
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    shadow_size_ = size;
    return true;
}

// Makes the offscreen target or reuses it while the size is unchanged. On false, clear_target
// draws straight to the real target at full size.
bool GlRenderer::scene_target(int width, int height) {
    if (scene_target_failed_) return false;
    if (scene_fbo_ && width == scene_w_ && height == scene_h_) return true;
    if (!scene_fbo_) {
        gl::GenFramebuffers(1, &scene_fbo_);
        gl::GenTextures(1, &scene_color_);
        gl::GenTextures(1, &scene_depth_);
    }
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, scene_color_);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::BindTexture(GL_TEXTURE_2D, scene_depth_);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::BindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_color_, 0);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scene_depth_, 0);
    const GLenum colour = GL_COLOR_ATTACHMENT0;
    gl::DrawBuffers(1, &colour);
    const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl::BindFramebuffer(GL_FRAMEBUFFER, target_framebuffer);
    if (!complete) {
        // Full resolution from now on; said once, not every frame.
        Log::warning("the renderer draws at full resolution only: its offscreen target is incomplete");
        scene_target_failed_ = true;
        return false;
    }
    // Stored only once the framebuffer is complete, so that the early return above stands for a
    // working target.
    scene_w_ = width;
    scene_h_ = height;
    return true;
}

// Stretches the offscreen colour over the real target. It changes the program and the vertex array
// without recording either, so whatever draws next has to bind its own, as overlay_pass does.
void GlRenderer::upscale(const DrawList& list) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, target_framebuffer);
    gl::Viewport(0, 0, list.width, list.height);
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(upscale_.id);
    gl::Uniform1i(upscale_.at("u_source"), 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, scene_color_);
    gl::BindVertexArray(empty_vao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;
}

// Draws g.count copies of one submesh whose matrices lie one after another in the instance buffer
// from g.instance_offset on. The buffer must be uploaded and the program, material and lights set
// by then.
void GlRenderer::draw_group(const Group& g, bool depth_only) {
    const Mesh& mesh = *g.first->mesh;
    GpuMesh& gm = gpu_mesh(mesh);
    if (bound_vao_ != gm.vao) {
        gl::BindVertexArray(gm.vao);
        bound_vao_ = gm.vao;
    }
    const Mesh::Submesh sm = mesh.submesh(static_cast<size_t>(g.first->submesh));
    if (sm.index_count == 0) return;
    const void* offset = reinterpret_cast<void*>(static_cast<size_t>(sm.first_index) * sizeof(uint32_t));
    int& calls = depth_only ? stats_.shadow_draw_calls : stats_.draw_calls;
    if (instancing) {
        bind_instances(g.instance_offset);
        gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sm.index_count), GL_UNSIGNED_INT, offset,
                                  static_cast<GLsizei>(g.count));
        ++calls;
    } else {
        // Without instancing each copy is a draw of its own, with the matrix pointers moved on by
        // one, so the shaders need no second form.
        for (uint32_t i = 0; i < g.count; ++i) {
            bind_instances(g.instance_offset + i);
            gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sm.index_count), GL_UNSIGNED_INT, offset, 1);
            ++calls;
        }
    }
    if (!depth_only) {
        stats_.instances += static_cast<int>(g.count);
        // A 36-index submesh drawn in 10 copies counts 36 / 3 * 10 = 120 triangles.
        stats_.triangles += static_cast<int>(sm.index_count / 3 * g.count);
    }
}

// Fits an orthographic view along the sun round the range that takes shadows, then draws the
// casters' depth into it. The first light must be the sun, which shadow_pass has checked, and the
// casters must be sorted by mesh and submesh, because only neighbours are merged into a group.
void GlRenderer::draw_shadow_map(const DrawList& list, const std::vector<const MeshDraw*>& casters) {
    const DrawLight& sun = list.lights.front();
    const DrawCamera& cam = list.camera;
    // A sphere round the part of the view that takes shadows, so the map
    // does not swim as the camera turns.
    const float reach = std::min(cam.far_clip, list.shadow_distance);
    const float t = std::tan(cam.field_of_view * 0.5f * k_deg2rad);
    const Vector3 fwd = cam.rotation.forward();
    // Half the diagonal of the view at that distance: the half height is reach * t and the half
    // width is aspect times that.
    const float far_half = reach * t * std::sqrt(1 + cam.aspect * cam.aspect);
    // Centre on the view axis where the sphere through the far corners and the eye is smallest.
    const float along = std::min(reach, (reach * reach + far_half * far_half) / (2 * reach));
    Vector3 centre = cam.position + fwd * along;
    // At a reach of 40 m, 60 degrees and 16:9, far_half is about 47.1; the balanced centre at 47.7
    // m is capped to 40 m and the radius is 47.1. It does not depend on where the camera is or
    // looks, so the texel size holds while the camera moves.
    const float radius = std::sqrt((reach - along) * (reach - along) + far_half * far_half);

    const Vector3 dir = sun.direction.normalized();
    // look_rotation needs an up direction that is not parallel to the one it looks along, so a sun
    // close to vertical takes forward instead.
    const Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up();
    const Quaternion rot = Quaternion::look_rotation(dir, up);
    // Snap the centre to whole shadow-map texels in the light's plane.
    const float texel = 2 * radius / static_cast<float>(shadow_size_);
    // In the light's axes x and y run along the map. Moving the centre by whole texels keeps still
    // edges on the same texels, so shadow borders do not shimmer. With a radius of 47.1 m and 2048
    // texels, a step is about 4.6 cm.
    Vector3 local = rot.inverse() * centre;
    local.x = std::floor(local.x / texel) * texel;
    local.y = std::floor(local.y / texel) * texel;
    centre = rot * local;
    const float back = radius + 60.0f;  // casters up to 60 m behind the sphere still throw shadows into it
    const Matrix4 view = Matrix4::view(centre - dir * back, rot);
    // Depth runs from the eye, back metres before the centre, to the far side of the sphere.
    const Matrix4 proj = Matrix4::orthographic(-radius, radius, -radius, radius, 0.0f, back + radius);
    // Maps clip coordinates from -1..1 to the 0..1 of texture and depth lookups: -1 becomes 0 and
    // 1 stays 1.
    Matrix4 bias = Matrix4::trs({0.5f, 0.5f, 0.5f}, Quaternion::identity(), {0.5f, 0.5f, 0.5f});
    shadow_matrix_ = bias * proj * view;
    shadow_texel_world_ = texel;

    gl::BindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    gl::Viewport(0, 0, shadow_size_, shadow_size_);
    // Clearing obeys the depth mask, which clear_target has switched on earlier in the frame.
    gl::Clear(GL_DEPTH_BUFFER_BIT);
    gl::UseProgram(depth_.id);
    uniform_matrix(depth_.at("u_view_projection"), proj * view);
    gl::Disable(GL_CULL_FACE);  // thin walls and planes cast from both sides
    gl::Disable(GL_BLEND);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_TRUE);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the light, so that a lit surface does not shadow itself
    // through rounding.
    gl::PolygonOffset(1.5f, 3.0f);

    // Casters by mesh: one instanced draw per mesh and submesh.
    groups_.clear();
    // Caster i is instance base + i, which holds because exactly one matrix is appended for each
    // caster.
    const uint32_t base = static_cast<uint32_t>(instance_data_.size() / k_instance_floats);
    for (size_t i = 0; i < casters.size(); ++i) {
        const MeshDraw* d = casters[i];
        const MeshDraw* f = groups_.empty() ? nullptr : groups_.back().first;
        if (f && f->mesh == d->mesh && f->submesh == d->submesh) ++groups_.back().count;
        else groups_.push_back({d, base + static_cast<uint32_t>(i), 1});
        instance_data_.insert(instance_data_.end(), d->model.m.begin(), d->model.m.end());
    }
    // The map needs the matrices now; lay_out_instances uploads the buffer again with the copies
    // in view added after these.
    gl::BindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)), instance_data_.data(),
                   GL_STREAM_DRAW);
    for (const Group& g : groups_) draw_group(g, true);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::BindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
}

// The unlit material state the immediate and billboard programs share: colour
// (linear), cutout and additive switches, texture unit 0 and the blend, both
// sides drawn.
void GlRenderer::use_unlit_material(ProgramInfo& p, const Material& m) {
    // The program p must already be in use. Alpha is passed on as it is, since only colour is
    // sRGB.
    const Vector3 c = linear_rgb(m.color);
    gl::Uniform4f(p.at("u_color"), c.x, c.y, c.z, m.color.a);
    gl::Uniform1f(p.at("u_cutoff"), m.blend == BlendMode::cutout ? 0.5f : 0.0f);
    gl::Uniform1i(p.at("u_additive"), m.blend == BlendMode::additive ? 1 : 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, gpu_texture(m.texture_or_white()));
    set_blend(m.blend, true);
}

// Expects the immediate program and immediate_vao_ to be bound and this frame's vertices uploaded,
// which is immediate_pass's work.
void GlRenderer::draw_immediate(const DrawList& list, const ImmediateBatch& b) {
    use_unlit_material(immediate_, *b.material);
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.index_count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<size_t>(b.first_index) * sizeof(uint32_t)));
    ++stats_.draw_calls;
}

// Expects the billboard program and vertex array to be bound. The attributes are moved to the
// batch's first billboard, as bind_instances does for matrices, and each instance is a strip of
// four vertices without data of their own.
void GlRenderer::draw_billboard_batch(const BillboardBatch& b) {
    use_unlit_material(billboard_, *b.material);
    gl::BindBuffer(GL_ARRAY_BUFFER, billboard_vbo_);
    const GLsizei stride = sizeof(Billboard);
    const size_t base = static_cast<size_t>(b.first) * sizeof(Billboard);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Billboard, position)));
    gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Billboard, size)));
    gl::VertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(Billboard, rotation)));
    gl::VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Billboard, color)));
    gl::VertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Billboard, axis)));
    gl::DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.count));
    ++stats_.draw_calls;
    stats_.billboards += static_cast<int>(b.count);
}

// Decals by material (and the lamps that reach them, as for meshes), in
// the order each group first appears, their model matrices appended to the
// frame's instance data.
void GlRenderer::queue_decals(const DrawList& list) {
    decal_groups_.clear();
    decal_order_.clear();
    for (size_t i = 0; i < list.decals.size(); ++i) {
        const MeshDraw& d = list.decals[i];
        if (!d.mesh || !d.material) continue;
        uint32_t g = 0;
        // A linear search through the groups found so far, so the cost grows with decals times
        // groups.
        while (g < decal_groups_.size() && !(decal_groups_[g].first->material == d.material &&
                                             decal_groups_[g].first->mesh == d.mesh && same_lights(*decal_groups_[g].first, d)))
            ++g;
        if (g == decal_groups_.size()) decal_groups_.push_back({&d, 0, 0});
        ++decal_groups_[g].count;
        decal_order_.emplace_back(g, static_cast<uint32_t>(i));
    }
    // Stable, so decals of one group keep the list's order, which decides how they blend.
    // Materials A, B, A give (0,0), (1,1), (0,2), sorted to (0,0), (0,2), (1,1): two copies of A,
    // then one of B.
    std::stable_sort(decal_order_.begin(), decal_order_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < decal_order_.size(); ++k) {
        const auto [g, i] = decal_order_[k];
        // The first decal of a group marks where its matrices begin; the others follow without a
        // gap.
        if (k == 0 || decal_order_[k - 1].first != g)
            decal_groups_[g].instance_offset = static_cast<uint32_t>(instance_data_.size() / k_instance_floats);
        const Matrix4& model = list.decals[i].model;
        instance_data_.insert(instance_data_.end(), model.m.begin(), model.m.end());
    }
}

// After the opaque surfaces: blended, writing no depth, pulled towards the
// camera by a depth offset so that a decal lying on a surface always wins
// the depth test against it.
void GlRenderer::draw_decals(const DrawList& list) {
    if (decal_groups_.empty()) return;
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    gl::PolygonOffset(-1.0f, -4.0f);
    for (const Group& g : decal_groups_) {
        const Material& m = *g.first->material;
        ProgramInfo& p = use_lit(m);
        set_material(p, m, g.first->receive_shadows);
        set_lights(p, list, *g.first);
        // Overrides the blend set_material has just chosen: an opaque or cutout material would
        // otherwise turn blending off and write depth.
        set_blend(m.blend == BlendMode::additive ? BlendMode::additive : BlendMode::transparent, m.double_sided);
        draw_group(g, false);
    }
    // Left on, the offset would also pull the transparent meshes drawn later towards the camera.
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
}

// ---- the frame, pass by pass ----------------------------------------------------------------

void GlRenderer::draw(const DrawList& list) {
    if (!ok_) return;
    ++frame_;
    stats_ = {};
    // Other code may have bound a vertex array since the last frame, so the cache starts out
    // empty.
    bound_vao_ = 0;
    evict_unused();

    const int variant = lit_variant_for(list.quality);
    lit_[0] = &lit_programs_[variant][0];
    lit_[1] = &lit_programs_[variant][1];
    sky_ = &sky_programs_[list.quality.sky_glow ? 1 : 0];
    sharp_textures_ = list.quality.sharp_textures;
    // Runs even without a camera, so such a frame still gets a plain background.
    const FrameTarget target = clear_target(list);
    if (!list.has_camera) return;

    // Every model matrix of the frame goes into one buffer: shadow casters
    // first, then the copies in view.
    instance_data_.clear();
    // Only a directional light at the front of the list counts here, because draw_shadow_map takes
    // the front one as the sun.
    const DrawLight* sun = !list.lights.empty() && list.lights.front().type == LightType::directional ? &list.lights.front() : nullptr;
    shadow_pass(list, sun);
    // The shadow pass may have left the map's viewport set.
    gl::Viewport(0, 0, target.width, target.height);
    // The shadow map stays on unit 1 for the frame, while material textures go on unit 0.
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, shadow_texture_);
    lay_out_instances(list);
    opaque_pass(list);
    if (list.camera.clear_to_sky) sky_pass(list, sun);
    draw_decals(list);
    immediate_pass(list);
    billboard_pass(list);
    transparent_pass(list);
    // Overlays go on after the upscale, at the target's own resolution: a
    // read-out stays sharp when the scene is drawn at a fraction of it.
    if (target.scaled) upscale(list);
    overlay_pass(list);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
    gl::BindVertexArray(0);
    bound_vao_ = 0;
}

// Below full resolution the scene goes to the offscreen target first.
GlRenderer::FrameTarget GlRenderer::clear_target(const DrawList& list) {
    const DrawQuality& quality = list.quality;
    // A scale that is not finite counts as 1, because clamp would let NaN through.
    const float scale = std::isfinite(quality.resolution_scale) ? std::clamp(quality.resolution_scale, 0.1f, 1.0f) : 1.0f;
    FrameTarget t;
    // 1280 x 720 at 0.5 becomes 640 x 360. The minimum of 1 keeps a tiny target from rounding to
    // nothing.
    t.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(list.width) * scale)));
    t.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(list.height) * scale)));
    // The order of the tests matters: the offscreen target is made only if there is a camera and
    // the scale really makes the picture smaller.
    t.scaled = list.has_camera && (t.width < list.width || t.height < list.height) && scene_target(t.width, t.height);
    if (!t.scaled) {
        t.width = list.width;
        t.height = list.height;
    }
    frame_fbo_ = t.scaled ? scene_fbo_ : target_framebuffer;
    stats_.width = t.width;
    stats_.height = t.height;

    gl::BindFramebuffer(GL_FRAMEBUFFER, frame_fbo_);
    gl::Viewport(0, 0, t.width, t.height);
    // Clearing obeys the write masks, so depth and colour are both opened first.
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The horizon colour also serves when there is no camera. Either colour is cleared as sRGB,
    // without linear_rgb.
    const Color bg = list.has_camera && !list.camera.clear_to_sky ? list.camera.background : list.environment.sky_horizon;
    gl::ClearColor(bg.r, bg.g, bg.b, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return t;
}

// The casters sorted by mesh, so each mesh is one instanced draw into the map.
void GlRenderer::shadow_pass(const DrawList& list, const DrawLight* sun) {
    // Reset first, so that an early return leaves the frame without shadows instead of with an
    // earlier frame's map.
    has_shadow_ = false;
    if (!sun || !sun->shadows) return;
    order_.clear();
    // visible is not tested, because something outside the view can still throw its shadow into
    // it.
    for (const MeshDraw& d : list.meshes)
        if (d.cast_shadows && d.mesh) order_.push_back(&d);
    std::stable_sort(order_.begin(), order_.end(), [](const MeshDraw* a, const MeshDraw* b) {
        return a->mesh->id() != b->mesh->id() ? a->mesh->id() < b->mesh->id() : a->submesh < b->submesh;
    });
    if (order_.empty() || !resize_shadow_map(list.quality.shadow_map_size)) return;
    draw_shadow_map(list, order_);
    has_shadow_ = true;
    stats_.shadow_map_size = shadow_size_;
}

// One triangle over the whole view, no depth.
void GlRenderer::sky_pass(const DrawList& list, const DrawLight* sun) {
    // After the opaque surfaces, at the far plane: only the pixels nothing
    // covered are shaded, each once. It writes no depth; what is drawn after
    // it (decals, blended things) still meets the surfaces' depth.
    const Matrix4 view_projection = list.camera.projection * list.camera.view;
    gl::Enable(GL_DEPTH_TEST);
    // Less-or-equal lets the far plane through where the depth is still the cleared 1.0; a strict
    // less would draw no sky.
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::UseProgram(sky_->id);
    current_program_ = sky_->id;
    uniform_matrix(sky_->at("u_inverse_view_projection"), view_projection.inverse());
    const DrawEnvironment& env = list.environment;
    uniform3(sky_->at("u_sky_top"), linear_rgb(env.sky_top));
    uniform3(sky_->at("u_sky_horizon"), linear_rgb(env.sky_horizon));
    uniform3(sky_->at("u_ground"), linear_rgb(env.ground));
    uniform3(sky_->at("u_sun_direction"), sun ? sun->direction.normalized() : Vector3::down());
    uniform3(sky_->at("u_sun_color"), sun ? linear_rgb(sun->color, sun->intensity) : Vector3::zero());
    gl::BindVertexArray(empty_vao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.draw_calls;
    bound_vao_ = empty_vao_;
    gl::DepthMask(GL_TRUE);
}

// The copies in view into the instance buffer after the shadow casters: the
// opaque ones grouped (groups_), the transparent ones one each, the decals
// by material; then the buffer is uploaded.
void GlRenderer::lay_out_instances(const DrawList& list) {
    // Opaque copies in view, grouped; within a group they keep the list's order.
    order_.clear();
    for (const MeshDraw& d : list.meshes)
        if (d.visible && d.mesh && !d.material->is_transparent()) order_.push_back(&d);
    std::stable_sort(order_.begin(), order_.end(),
                     [](const MeshDraw* a, const MeshDraw* b) { return key_of(*a) < key_of(*b); });
    groups_.clear();
    for (size_t i = 0; i < order_.size(); ++i) {
        // Until the copies are laid out below, instance_offset is where the group starts in order_.
        if (!groups_.empty() && key_of(*groups_.back().first) == key_of(*order_[i])) ++groups_.back().count;
        else groups_.push_back({order_[i], static_cast<uint32_t>(i), 1});
    }
    // Nearest first: the list is sorted by distance, so a group's first copy
    // is its nearest and the groups go in the order of those.
    if (list.quality.front_to_back)
        std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) { return a.first < b.first; });
    for (Group& g : groups_) {
        // Read before instance_offset is overwritten with the place in the instance buffer.
        // Sorting the groups left order_ alone, so start still finds the group's copies.
        const uint32_t start = g.instance_offset;
        g.instance_offset = static_cast<uint32_t>(instance_data_.size() / k_instance_floats);
        for (uint32_t k = 0; k < g.count; ++k) {
            const Matrix4& m = order_[start + k]->model;
            instance_data_.insert(instance_data_.end(), m.m.begin(), m.m.end());
        }
    }
    // Transparent copies, one each, appended after.
    transparent_.clear();
    transparent_meshes_.clear();
    transparent_base_ = static_cast<uint32_t>(instance_data_.size() / k_instance_floats);
    for (const MeshDraw& d : list.meshes)
        if (d.visible && d.mesh && d.material->is_transparent()) {
            // The index also gives the copy's matrix, at instance transparent_base_ + index.
            // Batches added later take negative indices.
            transparent_.push_back({d.distance, static_cast<int>(transparent_meshes_.size())});
            transparent_meshes_.push_back(&d);
            instance_data_.insert(instance_data_.end(), d.model.m.begin(), d.model.m.end());
        }
    // Must come before the upload, or the decals' matrices would be missing from the buffer.
    queue_decals(list);
    gl::BindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float)),
                   instance_data_.data(), GL_STREAM_DRAW);
}

// The opaque groups, each one draw call; the material is set again only
// where it (or whether it takes shadows) changes.
void GlRenderer::opaque_pass(const DrawList& list) {
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_TRUE);
    // Our meshes wind clockwise seen from the front once the view turns the
    // left-handed world into OpenGL's right-handed one.
    gl::FrontFace(GL_CW);
    gl::CullFace(GL_BACK);
    // Both programs get the frame's values, whichever the groups need, because a decal or a
    // transparent copy may use the other one later.
    for (ProgramInfo* p : lit_) {
        gl::UseProgram(p->id);
        set_frame_uniforms(*p, list);
    }
    // The loop above left the second program in use.
    current_program_ = lit_[1]->id;
    const MeshDraw* previous = nullptr;
    for (const Group& g : groups_) {
        ProgramInfo& p = use_lit(*g.first->material);
        // Material uniforms belong to one program, but a cutout and a plain group differ in
        // material, so a change of program sets them as well.
        if (!previous || previous->material != g.first->material || previous->receive_shadows != g.first->receive_shadows)
            set_material(p, *g.first->material, g.first->receive_shadows);
        previous = g.first;
        set_lights(p, list, *g.first);
        draw_group(g, false);
    }
}

// Lines and text share one buffer of this frame's quads: the opaque batches
// are drawn now, the transparent ones join the far-to-near list and the
// overlays wait for the end.
void GlRenderer::immediate_pass(const DrawList& list) {
    if (list.immediate.empty()) return;
    gl::BindVertexArray(immediate_vao_);
    bound_vao_ = immediate_vao_;
    gl::BindBuffer(GL_ARRAY_BUFFER, immediate_vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(ImmediateVertex)),
                   list.vertices.data(), GL_STREAM_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, immediate_ibo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * sizeof(uint32_t)),
                   list.indices.data(), GL_STREAM_DRAW);
    // Set up even if no batch is drawn here: transparent_pass and overlay_pass use these buffers
    // and uniforms later.
    gl::UseProgram(immediate_.id);
    current_program_ = immediate_.id;
    set_frame_uniforms(immediate_, list);
    for (size_t i = 0; i < list.immediate.size(); ++i) {
        const ImmediateBatch& b = list.immediate[i];
        if (b.overlay) continue;
        // Batch 0 is stored as -1, since 0 already means a mesh copy; -1 - index gives the batch
        // back.
        if (b.material->is_transparent()) transparent_.push_back({b.distance, -1 - static_cast<int>(i)});
        else draw_immediate(list, b);
    }
}

// Billboards: uploaded once, one instanced draw per batch. Transparent
// batches join the far-to-near list after the immediate batches.
void GlRenderer::billboard_pass(const DrawList& list) {
    if (list.billboard_batches.empty()) return;
    gl::BindVertexArray(billboard_vao_);
    bound_vao_ = billboard_vao_;
    gl::BindBuffer(GL_ARRAY_BUFFER, billboard_vbo_);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.billboards.size() * sizeof(Billboard)),
                   list.billboards.data(), GL_STREAM_DRAW);
    gl::UseProgram(billboard_.id);
    current_program_ = billboard_.id;
    set_frame_uniforms(billboard_, list);
    uniform3(billboard_.at("u_camera_right"), list.camera.rotation.right());
    uniform3(billboard_.at("u_camera_up"), list.camera.rotation.up());
    // Counts the overlays too, because transparent_pass tells the kinds apart by the full size of
    // list.immediate.
    const int after_immediate = static_cast<int>(list.immediate.size());
    for (size_t i = 0; i < list.billboard_batches.size(); ++i) {
        const BillboardBatch& b = list.billboard_batches[i];
        // With 3 immediate batches, billboard batch 0 is stored as -4. transparent_pass turns that
        // into 3, which is not below 3, and subtracts 3 to get batch 0.
        if (b.material->is_transparent()) transparent_.push_back({b.distance, -1 - after_immediate - static_cast<int>(i)});
        else draw_billboard_batch(b);
    }
}

// Far to near; ties keep their order. An entry is a mesh copy (index >= 0),
// an immediate batch or a billboard batch (-1 - index, billboards after).
void GlRenderer::transparent_pass(const DrawList& list) {
    std::stable_sort(transparent_.begin(), transparent_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [dist, index] : transparent_) {
        if (index >= 0) {
            const MeshDraw* d = transparent_meshes_[static_cast<size_t>(index)];
            ProgramInfo& p = use_lit(*d->material);
            set_material(p, *d->material, d->receive_shadows);
            set_lights(p, list, *d);
            // A group of one: blended copies are not merged, so that batches can come between them
            // by distance.
            draw_group({d, transparent_base_ + static_cast<uint32_t>(index), 1}, false);
        } else if (static_cast<size_t>(-1 - index) >= list.immediate.size()) {
            // Mesh draws in between change both the program and the vertex array; batches that
            // follow one another skip the rebinding.
            if (current_program_ != billboard_.id || bound_vao_ != billboard_vao_) {
                gl::UseProgram(billboard_.id);
                current_program_ = billboard_.id;
                gl::BindVertexArray(billboard_vao_);
                bound_vao_ = billboard_vao_;
            }
            draw_billboard_batch(list.billboard_batches[static_cast<size_t>(-1 - index) - list.immediate.size()]);
        } else {
            if (current_program_ != immediate_.id || bound_vao_ != immediate_vao_) {
                gl::UseProgram(immediate_.id);
                current_program_ = immediate_.id;
                gl::BindVertexArray(immediate_vao_);
                bound_vao_ = immediate_vao_;
            }
            draw_immediate(list, list.immediate[static_cast<size_t>(-1 - index)]);
        }
    }
}

// Overlays last, over everything.
void GlRenderer::overlay_pass(const DrawList& list) {
    // Read-outs are drawn at the target's own pixels and stay as crisp at
    // every quality: their glyphs are filtered as at high, whatever the
    // frame's scene took.
    sharp_textures_ = true;
    bool started = false;
    for (const ImmediateBatch& b : list.immediate) {
        if (!b.overlay) continue;
        // Bound without asking the cached values, because upscale does not record what it binds.
        // The uniforms are still those from immediate_pass.
        if (!started) {
            gl::Disable(GL_DEPTH_TEST);
            gl::UseProgram(immediate_.id);
            current_program_ = immediate_.id;
            gl::BindVertexArray(immediate_vao_);
            bound_vao_ = immediate_vao_;
            started = true;
        }
        draw_immediate(list, b);
    }
}

// Reads the real target, so after draw it holds the upscaled scene with its overlays. On failure
// it returns false and leaves rgba untouched.
bool GlRenderer::read_pixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (!ok_ || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 4);
    gl::BindFramebuffer(GL_FRAMEBUFFER, target_framebuffer);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (gl::GetError() != GL_NO_ERROR) return false;
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // OpenGL's first row is the bottom one, while the result starts at the top: at height 720, row
    // 0 goes to row 719.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rgba[static_cast<size_t>(height - 1 - y) * row], &raw[static_cast<size_t>(y) * row], row);
    return true;
}

}  // namespace warren
