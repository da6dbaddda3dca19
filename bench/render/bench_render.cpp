// Rendering, drawn offscreen (the software rasteriser when there is no GPU),
// each against a baseline in the same run. Medians, because the machine is
// shared.
//   BM_Draw2000Crates: instanced drawing against one draw call per copy,
//     2,000 crates of one mesh and one material with the sun's shadow map.
//     vs_baseline: the instanced frame over the per-copy frame (goal < 1,
//     fewer calls for the same picture).
//   BM_DefaultLevel{Medium,Low}VsHigh/W/H: a whole frame of the default
//     level (game logic, render, waiting for the GPU) at medium or low render
//     quality against high, at 1280 x 720 and at a phone's 2340 x 1080, the
//     two sides in alternating batches (bench/common/ratio.h). The measure is
//     the process's CPU time per frame, summed over its threads: the software
//     rasteriser's threads do the drawing, so the wall clock of a shared
//     machine says less. vs_baseline: the lower quality's CPU time over the
//     high one's (goals: medium <= 0.6, low <= 0.35, checked); ms and high_ms
//     the medians in CPU ms, with the low tier's goal beside them (low_goal_ms:
//     12 at 1280 x 720, 33 at 2340 x 1080, for LP_NUM_THREADS=2); wall_ms and
//     wall_high_ms the wall clock's medians.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/common/goal.h"
#include "bench/common/ratio.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"

namespace warren {
namespace {

struct Offscreen {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::shared_ptr<GlRenderer> renderer;
    Offscreen(int w, int h, int shadow_map_size = 1024) {
        const char* x = std::getenv("DISPLAY");
        if (!(x && *x) && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // The software rasteriser's goals are set for two drawing threads;
        // a run that asks for another number keeps it.
        setenv("LP_NUM_THREADS", "2", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context) return;
        renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), false, shadow_map_size);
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

// Seconds of CPU time the whole process has used, every thread's.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The default level as the window plays it, at `ours` against high quality,
// at w x h. Each iteration is one batch of each side; the first frame of a
// batch (which resizes the shadow map and the offscreen target) is not counted.
void default_level_against_high(benchmark::State& state, RenderQuality ours) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    constexpr int batch = 4;
    Offscreen gpu(w, h, 2048);  // the window's renderer
    if (!gpu.renderer || !gpu.renderer->ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    AudioSystem::force_null_backend(true);
    register_engine_components(ComponentRegistry::instance());
    register_game_components(ComponentRegistry::instance());
    Scene scene;
    RenderSystem& rs = scene.service<RenderSystem>();
    rs.set_backend(gpu.renderer);
    rs.set_screen_size(w, h);
    const LoadResult loaded = load_level_file(scene, WARREN_SOURCE_LEVELS "/default.json");
    if (!loaded.ok) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    struct Sample {
        double cpu = 0, wall = 0;  // seconds per frame
    };
    // One batch at quality q, its first frame left out.
    auto run_batch = [&](RenderQuality q) {
        rs.set_quality_override(q);
        Sample total;
        for (int i = 0; i < batch; ++i) {
            const double c0 = process_cpu_seconds();
            const double s = bench::seconds_per_call([&] {
                scene.frame(0.02f);
                gl::Finish();
            });
            const double c = process_cpu_seconds() - c0;
            if (i > 0) {
                total.cpu += c;
                total.wall += s;
            }
        }
        total.cpu /= batch - 1;
        total.wall /= batch - 1;
        return total;
    };
    run_batch(RenderQuality::high);  // uploads the meshes and textures
    run_batch(ours);
    bench::Ratio cpu, wall;
    for (auto _ : state) {
        Sample o, b;
        if (cpu.ours_first()) {
            o = run_batch(ours);
            b = run_batch(RenderQuality::high);
        } else {
            b = run_batch(RenderQuality::high);
            o = run_batch(ours);
        }
        cpu.add(o.cpu, b.cpu);
        wall.add(o.wall, b.wall);
    }
    state.counters["ms"] = cpu.ours() * 1e3;
    state.counters["high_ms"] = cpu.bare() * 1e3;
    state.counters["wall_ms"] = wall.ours() * 1e3;
    state.counters["wall_high_ms"] = wall.bare() * 1e3;
    const bool low = ours == RenderQuality::low;
    bench::goal(state, "vs_baseline", cpu.ratio(), bench::at_most, low ? 0.35 : 0.6);
    if (low) {
        // Milliseconds depend on the machine, so they are reported, not checked.
        const double goal_ms = w * h > 1280 * 720 ? 33 : 12;
        state.counters["low_goal_ms"] = goal_ms;
        if (cpu.ours() * 1e3 > goal_ms)
            std::fprintf(stderr, "low at %d x %d: %.1f ms of CPU a frame, goal %.0f ms\n", w, h, cpu.ours() * 1e3, goal_ms);
    }
    const GlRenderer::Stats& st = gpu.renderer->stats();
    state.counters["pixels"] = st.width * st.height;
    state.counters["calls"] = st.draw_calls + st.shadow_draw_calls;
    state.counters["tris"] = st.triangles;
}

void BM_DefaultLevelMediumVsHigh(benchmark::State& state) { default_level_against_high(state, RenderQuality::medium); }
void BM_DefaultLevelLowVsHigh(benchmark::State& state) { default_level_against_high(state, RenderQuality::low); }
BENCHMARK(BM_DefaultLevelMediumVsHigh)->Args({1280, 720})->Args({2340, 1080})->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultLevelLowVsHigh)->Args({1280, 720})->Args({2340, 1080})->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
