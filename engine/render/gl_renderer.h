#pragma once
// The OpenGL backend: draws a DrawList into the current framebuffer. Make
// the context current before constructing it and keep it current while it
// lives; it holds no scene state, only GPU copies of meshes and textures
// (refreshed when their version changes, freed when unused for a while).
//
// One frame: the sun's shadow map (every shadow caster, instanced), the sky,
// the opaque surfaces grouped by material, mesh and the lamps that reach them
// so that each group is one instanced draw call, the decals (one instanced
// draw per material), the opaque lines and text, then everything transparent
// from far to near. The list's quality sets the
// shadow filter and map size, the lamps per draw, the lit program (the low
// tier's leaves the highlights out and adds up one lamp), the texture
// filtering, the sky's glow, the order of the opaque
// groups (by material, or nearest first) and the resolution: below full
// resolution the scene is drawn into an offscreen target of that size and
// stretched over the framebuffer, so the menus drawn after come out sharp.
// Billboards are instanced quads, one draw call per material.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/gl_api.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"

namespace warren {

class GlRenderer : public RenderBackend {
public:
    // `gles`: the context is OpenGL ES 3.0 (else desktop 3.3 core).
    // `shadow_map_size`: the largest shadow map, in texels along a side; the
    // quality of each frame picks its own up to this.
    GlRenderer(gl::Loader loader, bool gles, int shadow_map_size = 2048);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // False when the functions or the shaders could not be had; error() says why.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // "llvmpipe (LLVM 15.0.6, 256 bits) / 4.5 (Core Profile) Mesa 22.3.6"
    std::string description() const;

    void draw(const DrawList& list) override;

    // The framebuffer's pixels, RGBA, the top row first.
    bool read_pixels(int width, int height, std::vector<uint8_t>& rgba);

    // False draws every copy of a mesh with its own draw call (the benchmark's
    // baseline); true groups copies into instanced draws.
    bool instancing = true;
    // Framebuffer to draw into (0: the window's).
    uint32_t target_framebuffer = 0;

    struct Stats {
        int draw_calls = 0;         // in the camera's view
        int shadow_draw_calls = 0;  // into the shadow map
        int instances = 0;          // mesh copies drawn in view
        int triangles = 0;
        int width = 0, height = 0;  // pixels the scene was drawn at (before any upscale)
        int shadow_map_size = 0;    // texels along a side; 0: no shadow map this frame
        int billboards = 0;         // particles and other billboards drawn
    };
    const Stats& stats() const { return stats_; }

private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        uint32_t version = 0;
        uint64_t last_used = 0;
    };
    struct GpuTexture {
        GLuint id = 0;
        uint32_t version = 0;
        uint64_t last_used = 0;
        bool sharp = false;  // filtered anisotropically and trilinearly (else bilinearly from one mip level)
    };
    // Looks names up without making a string each time.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct ProgramInfo {
        GLuint id = 0;
        std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> uniforms;
        const MeshDraw* lights_of = nullptr;  // the lit programs: the draw whose lamps it holds
        GLint at(const char* name);
    };
    // A run of mesh copies with one material: one draw call when instanced.
    struct Group {
        const MeshDraw* first;
        uint32_t instance_offset, count;
    };

    // Where this frame's scene is drawn, and at what size.
    struct FrameTarget {
        int width = 0, height = 0;
        bool scaled = false;  // into the offscreen target, stretched over target_framebuffer at the end
    };

    bool init(gl::Loader loader);
    bool build_program(ProgramInfo& p, gl_shaders::Program prog, const gl_shaders::Variant& v = {});
    ProgramInfo& use_lit(const Material& m);
    GpuMesh& gpu_mesh(const Mesh& m);
    GLuint gpu_texture(const Texture& t);
    void set_filter(GpuTexture& g, const Texture& t);
    void evict_unused();
    void bind_instances(uint32_t first_instance);
    void set_material(ProgramInfo& p, const Material& m, bool receive_shadows);
    void set_frame_uniforms(ProgramInfo& p, const DrawList& list);
    void set_lights(ProgramInfo& p, const DrawList& list, const MeshDraw& d);
    bool resize_shadow_map(int size);
    bool scene_target(int width, int height);
    void upscale(const DrawList& list);
    void draw_shadow_map(const DrawList& list, const std::vector<const MeshDraw*>& casters);
    void draw_group(const Group& g, bool depth_only);
    void use_unlit_material(ProgramInfo& p, const Material& m);
    void draw_immediate(const DrawList& list, const ImmediateBatch& b);
    void draw_billboard_batch(const BillboardBatch& b);
    void queue_decals(const DrawList& list);
    void draw_decals(const DrawList& list);
    void set_blend(BlendMode mode, bool double_sided);
    // The passes of draw(), in order.
    FrameTarget clear_target(const DrawList& list);
    void shadow_pass(const DrawList& list, const DrawLight* sun);
    void sky_pass(const DrawList& list, const DrawLight* sun);
    void lay_out_instances(const DrawList& list);
    void opaque_pass(const DrawList& list);
    void immediate_pass(const DrawList& list);
    void billboard_pass(const DrawList& list);
    void transparent_pass(const DrawList& list);
    void overlay_pass(const DrawList& list);

    bool ok_ = false;
    bool gles_ = false;
    std::string error_;
    int max_shadow_size_;
    int shadow_size_ = 0;
    float max_anisotropy_ = 0;
    uint64_t frame_ = 0;
    Stats stats_;

    // The lit programs, one for each variant (the low tier's, then 1, 4 and
    // 9 shadow taps with everything), each without and with the alpha
    // cutout; lit_ are this frame's two.
    static constexpr int k_lit_variants = 4;
    ProgramInfo lit_programs_[k_lit_variants][2];
    ProgramInfo* lit_[2] = {&lit_programs_[k_lit_variants - 1][0], &lit_programs_[k_lit_variants - 1][1]};
    GLuint current_program_ = 0;
    // The sky without and with the sun's glow; sky_ is this frame's.
    ProgramInfo sky_programs_[2];
    ProgramInfo* sky_ = &sky_programs_[1];
    ProgramInfo depth_, immediate_, upscale_, billboard_;
    bool sharp_textures_ = true;  // this frame's texture filtering (DrawQuality::sharp_textures)
    GLuint shadow_texture_ = 0, shadow_fbo_ = 0;
    // The scene below full resolution: colour and depth of scene_w_ x scene_h_.
    GLuint scene_fbo_ = 0, scene_color_ = 0, scene_depth_ = 0;
    int scene_w_ = 0, scene_h_ = 0;
    bool scene_target_failed_ = false;
    GLuint frame_fbo_ = 0;  // where this frame's scene goes: target_framebuffer or scene_fbo_
    GLuint instance_vbo_ = 0;
    GLuint immediate_vao_ = 0, immediate_vbo_ = 0, immediate_ibo_ = 0;
    GLuint empty_vao_ = 0;
    GLuint billboard_vao_ = 0, billboard_vbo_ = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;

    // Per-frame scratch, kept to avoid allocating each frame.
    std::vector<float> instance_data_;
    std::vector<const MeshDraw*> order_;
    std::vector<Group> groups_;
    std::vector<std::pair<float, int>> transparent_;  // distance, mesh index (>= 0) or -1 - batch index
    std::vector<const MeshDraw*> transparent_meshes_;
    uint32_t transparent_base_ = 0;  // the instance of transparent_meshes_[0]
    std::vector<Group> decal_groups_;
    std::vector<std::pair<uint32_t, uint32_t>> decal_order_;  // group, decal index
    bool has_shadow_ = false;
    Matrix4 shadow_matrix_;
    float shadow_texel_world_ = 0.02f;
    GLuint bound_vao_ = 0;
};

}  // namespace warren
