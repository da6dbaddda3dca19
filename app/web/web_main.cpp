// The game in a browser: the same scene, game and renderer as the desktop
// `warren`, with the browser as the platform. SDL2 (built for emscripten)
// gives the canvas, a WebGL 2 context (GLES 3.0, the desktop renderer's ES
// path), keyboard, mouse and multi-touch events; OpenAL is emscripten's, on
// Web Audio; the levels and the font are files preloaded into the module's
// file system (/levels, the font at its Debian path).
//
// The page (shell.html) passes the level's name as the one argument; the
// frame loop runs once per animation frame of the browser. The functions
// marked EMSCRIPTEN_KEEPALIVE are the page's and the tests' hooks; each
// returns text that stays valid until the next call of any of them.

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_system.h"
#include "engine/level/scene_dump.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_quality.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_backend.h"

using namespace warren;

namespace {

constexpr const char* k_levels_dir = "/levels";

// Shows `message` on the page in place of the game (shell.html's warrenFail).
void fail_on_page(const std::string& message) {
    std::fprintf(stderr, "warren: %s\n", message.c_str());
    EM_ASM({ if (Module.warrenFail) Module.warrenFail(UTF8ToString($0)); }, message.c_str());
}

// The level names the page may ask for: every .json file directly in levels/.
std::vector<std::string> level_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(k_levels_dir, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file of a level name (a file of levels/ without .json; "tests/NAME" for
// the browser tests' levels); empty with `error` naming the levels there are.
std::string level_file(const std::string& name, std::string& error) {
    const bool plain = !name.empty() && name.find("..") == std::string::npos && name[0] != '/' &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/';
                       });
    const std::string file = std::string(k_levels_dir) + "/" + name + ".json";
    std::error_code ec;
    if (plain && std::filesystem::is_regular_file(file, ec)) return file;
    const std::vector<std::string> names = level_names();
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    error = "there is no level \"" + name + "\" (the levels are: " + list + ")";
    return "";
}

bool load_level(Scene& scene, const std::string& file) {
    std::string error;
    if (load_game_level(scene, file, error)) return true;
    fail_on_page(error);
    return false;
}

// The canvas, its GL context and the game being played.
struct WebGame {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::shared_ptr<GlRenderer> renderer;
    std::unique_ptr<GameRun> run;
    double last_ms = 0;        // the previous animation frame's time stamp
    bool context_lost = false;
};
WebGame* g_game = nullptr;
std::string g_reply;  // the text a hook returns

// One frame: the events since the last, the scene's frame, the menus and
// on-screen controls. The browser shows the canvas when this returns.
void draw_frame(WebGame& g, float dt) {
    g.run->pump_events();
    g.run->frame(dt);
}

void animation_frame(void*) {
    WebGame& g = *g_game;
    if (g.context_lost) return;
    const double start = emscripten_get_now();
    const float dt = g.last_ms > 0 ? static_cast<float>((start - g.last_ms) / 1000.0) : 1.0f / 60.0f;
    g.last_ms = start;
    draw_frame(g, dt);
    // The automatic quality sees the longer of the frame's own work and the
    // time between animation frames less a tenth: the browser does the GPU's
    // work after this returns, so only the interval shows a slow GPU, and the
    // tenth keeps a display's jitter around its refresh from counting as slow.
    if (g.run->quality_follows_frame_rate()) {
        const float work = static_cast<float>((emscripten_get_now() - start) / 1000.0);
        g.run->add_frame_time(std::max(work, dt * 0.9f));
    }
    if (g.run->quit_requested()) {
        emscripten_cancel_main_loop();
        EM_ASM({ if (Module.warrenQuit) Module.warrenQuit(); });
    }
}

EM_BOOL on_context_lost(int, const void*, void*) {
    g_game->context_lost = true;
    emscripten_cancel_main_loop();
    fail_on_page("the graphics context was lost (the GPU was reset or the tab ran short of memory); reload the page to play again");
    return EM_TRUE;
}

// Opens the canvas with a WebGL 2 context and the renderer; false after
// showing why.
bool open_canvas(WebGame& g) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail_on_page(std::string("cannot start the video system: ") + SDL_GetError());
        return false;
    }
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The canvas' size is the page's (CSS): a resizable window follows it,
    // in device pixels on high-density screens.
    g.window = SDL_CreateWindow("Warren", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (g.window) g.context = SDL_GL_CreateContext(g.window);
    if (!g.context) {
        fail_on_page(std::string("this browser gives no WebGL 2 context (") + SDL_GetError() + "); the game needs WebGL 2");
        return false;
    }
    SDL_GL_MakeCurrent(g.window, g.context);
    g.renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), true);
    if (!g.renderer->ok()) {
        fail_on_page("the renderer cannot start on this browser's WebGL 2: " + g.renderer->error());
        return false;
    }
    if (!ui_init(g.window, g.context)) std::fprintf(stderr, "warning: the menus and on-screen controls cannot start\n");
    emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE, &on_context_lost);
    return true;
}

}  // namespace

extern "C" {

// The level names, as a JSON array (the page's menu).
EMSCRIPTEN_KEEPALIVE const char* warren_levels() {
    g_reply = nlohmann::json(level_names()).dump();
    return g_reply.c_str();
}

// Every object's state of the level being played, as `warren --dump` writes it.
EMSCRIPTEN_KEEPALIVE const char* warren_state_dump() {
    g_reply = g_game && g_game->run ? dump_scene(g_game->run->scene()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                                    : "null";
    return g_reply.c_str();
}

// An object's world position as [x, y, z], or null when the path names none.
EMSCRIPTEN_KEEPALIVE const char* warren_object_position(const char* path) {
    GameObject* o = g_game && g_game->run ? g_game->run->scene().find_by_path(path) : nullptr;
    if (!o) return "null";
    const Vector3 p = o->transform().position();
    g_reply = nlohmann::json::array({p.x, p.y, p.z}).dump();
    return g_reply.c_str();
}

// Frames drawn so far.
EMSCRIPTEN_KEEPALIVE double warren_frames() { return g_game && g_game->run ? static_cast<double>(g_game->run->frames()) : 0; }

// Draws `frames` frames of the level being played back to back, each of 1/60 s
// of game time, waits for the GPU (reading a pixel back, which a finish alone
// does not guarantee in a browser) and returns the milliseconds a frame took.
// The benchmark compares it with the desktop build's frames.
EMSCRIPTEN_KEEPALIVE double warren_time_frames(int frames) {
    if (!g_game || !g_game->run || g_game->context_lost || frames <= 0) return -1;
    const double start = emscripten_get_now();
    uint8_t pixel[4];
    for (int i = 0; i < frames; ++i) {
        draw_frame(*g_game, 1.0f / 60.0f);
        gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // each frame done, as a swap would
    }
    return (emscripten_get_now() - start) / frames;
}

// A headless run as `warren --headless --frames N --dt S --seed K --input
// SCRIPT --dump -` makes it: a scene of its own without drawing or sound, the
// level by name, the script as text (empty: none; dt <= 0: the script's
// frame time or 0.02 s). Returns the dump, or {"error": "..."}.
EMSCRIPTEN_KEEPALIVE const char* warren_headless_dump(const char* level, int frames, double dt, double seed,
                                                      const char* script) {
    auto error_reply = [](const std::string& e) {
        g_reply = nlohmann::json{{"error", e}}.dump();
        return g_reply.c_str();
    };
    std::string error;
    const std::string file = level_file(level, error);
    if (file.empty()) return error_reply(error);
    const bool was_null = AudioSystem::null_backend_forced();
    AudioSystem::force_null_backend(true);
    struct Restore {
        bool was;
        ~Restore() { AudioSystem::force_null_backend(was); }
    } restore{was_null};
    Scene scene;
    scene.random().set_seed(static_cast<unsigned long long>(seed));
    if (!load_level(scene, file)) return error_reply("cannot load " + file);
    float step = dt > 0 ? static_cast<float>(dt) : 0.02f;
    if (script && *script) {
        const char* path = "/tmp/warren_script.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
        auto& input = scene.service<InputSystem>();
        if (!input.load_script(path, &error)) return error_reply(error);
        if (dt <= 0)
            if (auto hint = input.script_frame_time(); hint && std::isfinite(*hint) && *hint > 0) step = *hint;
    }
    for (int i = 0; i < frames; ++i) scene.frame(step);
    g_reply = dump_scene(scene).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return g_reply.c_str();
}

}  // extern "C"

// argv[1]: the level's name (default: "default"); argv[2]: the render quality
// over the level's (low, medium, high or auto; empty: the level's).
int main(int argc, char** argv) {
    const std::string name = argc > 1 && argv[1][0] ? argv[1] : "default";
    std::optional<RenderQuality> quality;
    if (argc > 2 && argv[2][0]) {
        quality = parse_render_quality(argv[2]);
        if (!quality) {
            fail_on_page(std::string("the quality \"") + argv[2] + "\" is none of low, medium, high or auto");
            return 1;
        }
    }
    std::string error;
    const std::string file = level_file(name, error);
    if (file.empty()) {
        fail_on_page(error);
        return 1;
    }
    g_game = new WebGame();  // lives as long as the page
    WebGame& g = *g_game;
    if (!open_canvas(g)) return 1;
    g.run = std::make_unique<GameRun>(g.window, g.renderer, quality, true);
    if (!g.run->start([&file](Scene& scene) { return load_level(scene, file); })) return 1;
    EM_ASM({ if (Module.warrenStarted) Module.warrenStarted(); });
    // 0: the browser's animation frame paces the loop. main returns, the page lives on.
    emscripten_set_main_loop_arg(&animation_frame, nullptr, 0, false);
    return 0;
}
