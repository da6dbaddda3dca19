// Instanced drawing against one draw call per copy, in the same run:
//   2,000 crates of one mesh and one material with the sun's shadow map,
//   drawn offscreen (the software rasteriser when there is no GPU).
// vs_baseline is the instanced frame's median time over the per-copy
// frame's median (goal: < 1, fewer calls for the same picture), the two
// timed in alternating batches (bench/common/ratio.h). Medians, because the
// machine is shared.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/common/ratio.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {
namespace {

struct Offscreen {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::shared_ptr<GlRenderer> renderer;
    Offscreen(int w, int h) {
        const char* x = std::getenv("DISPLAY");
        if (!(x && *x) && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context) return;
        renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), false, 1024);
    }
    ~Offscreen() {
        renderer.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void BM_Draw2000Crates(benchmark::State& state) {
    Offscreen gpu(320, 180);
    if (!gpu.renderer || !gpu.renderer->ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Scene scene;
    RenderSystem& rs = scene.service<RenderSystem>();
    rs.set_backend(gpu.renderer);
    rs.set_screen_size(320, 180);
    GameObject& cam = scene.create_object("Camera");
    cam.set_tag(k_main_camera_tag);
    cam.transform().set_position({0, 25, -40});
    cam.transform().set_euler_angles({35, 0, 0});
    cam.add_component<Camera>();
    GameObject& sun = scene.create_object("Sun");
    sun.transform().set_euler_angles({50, 30, 0});
    sun.add_component<Light>().type = LightType::directional;
    const Asset<Material> crate("crate", std::make_shared<Material>());
    for (int i = 0; i < 2000; ++i) {
        GameObject& o = scene.create_object("Crate");
        o.transform().set_position({static_cast<float>(i % 50) - 25, 0.5f + static_cast<float>(i / 500), static_cast<float>((i / 50) % 10) * 1.5f});
        o.transform().set_local_scale({0.8f, 0.8f, 0.8f});
        auto& r = o.add_component<MeshRenderer>();
        r.set_primitive("box");
        r.materials.push_back(crate);
    }
    int calls_ours = 0, calls_base = 0;
    auto frame = [&](bool instanced, int& calls) {
        gpu.renderer->instancing = instanced;
        scene.frame(0.02f);
        gl::Finish();
        calls = gpu.renderer->stats().draw_calls + gpu.renderer->stats().shadow_draw_calls;
    };
    frame(true, calls_ours);  // uploads the mesh and warms the shaders
    frame(false, calls_base);
    bench::Ratio ratio;
    for (auto _ : state) ratio.round([&] { frame(true, calls_ours); }, [&] { frame(false, calls_base); });
    ratio.report(state, "instanced_ms", "per_copy_ms", 1e3);
    state.counters["calls_instanced"] = calls_ours;
    state.counters["calls_per_copy"] = calls_base;
}
BENCHMARK(BM_Draw2000Crates)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
