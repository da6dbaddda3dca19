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
//
// The player's folder (the controls' layout, the settings, the last level
// played) is /persist, kept in the browser's IndexedDB: read back before the
// game starts, and written back after every file the game writes there, as
// a page being closed cannot wait for a write. The page tells the host what
// the game cannot see for itself: the screen's density and safe area,
// whether it is a touch device, when it is hidden or shown again, and the
// back button.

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
#include "engine/core/user_files.h"
#include "engine/input/input_options.h"
#include "engine/input/input_system.h"
#include "engine/input/touch_control.h"
#include "engine/level/scene_dump.h"
#include "engine/physics/collider.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_quality.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"
#include "engine/ui/player_settings.h"
#include "engine/ui/sdl_input.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_system.h"

using namespace warren;

namespace {

constexpr const char* k_levels_dir = "/levels";
// The player's folder, kept in IndexedDB (user_files.h finds it through
// WARREN_CONFIG_DIR), and the file in it naming the last level played.
constexpr const char* k_player_dir = "/persist";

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

// The last level the player played, from their settings; empty when none is
// kept or the one kept is not a level of the page (said on the log).
std::string last_level(const SettingsStore& store) {
    const std::string& name = store.settings().last_level;
    if (name.empty()) return "";
    std::string error;
    if (level_file(name, error).empty()) {
        std::fprintf(stderr, "warning: %s: the last level played is gone (%s); playing the default level\n",
                     store.path().c_str(), error.c_str());
        return "";
    }
    return name;
}

// After each file written in the player's folder: the page copies the
// folder to IndexedDB (Module.warrenPersist, set up in main).
void persist_written_file(const std::string& path) {
    if (path.rfind(std::string(k_player_dir) + "/", 0) != 0) return;
    EM_ASM({ if (Module.warrenPersist) Module.warrenPersist(); });
}

bool load_level(Scene& scene, const std::string& file) {
    std::string error;
    if (load_game_level(scene, file, error)) return true;
    fail_on_page(error);
    return false;
}

// What the page tells of the screen: the density, the safe area (both in
// the canvas' pixels) and whether fingers work it.
struct ScreenFacts {
    ScreenInsets safe_area;
    float pixels_per_mm = 0;
    bool touch_device = false;
};

// The canvas, its GL context and the game being played.
struct WebGame {
    std::string level_arg;                 // the page's ?level= (empty: none)
    std::optional<RenderQuality> quality;  // the page's ?quality=
    std::string level;                     // the level being played
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::shared_ptr<GlRenderer> renderer;
    std::unique_ptr<GameRun> run;
    ScreenFacts screen;
    double last_ms = 0;        // the previous animation frame's time stamp (0: none yet)
    float fixed_dt = 0;        // > 0: every frame is this long, whatever the clock says (tests)
    bool controls_help = true; // the first start's controls overlay may show (?controls_help=0: not)
    int frames_granted = -1;   // >= 0: a test steps the game, and this many frames may still run
    bool context_lost = false;
    int context_restores = 0;  // lost contexts rebuilt
    bool leaving = false;      // quit, or another level asked for: the page takes over
};
WebGame* g_game = nullptr;
std::string g_reply;  // the text a hook returns

// The phone buzzes for `ms` milliseconds, where the browser can (not in
// iPhone Safari, nor before the page's first touch); the page counts the
// buzzes it was asked for (Module.warrenVibrations), for the tests.
EM_JS(void, vibrate_device, (int ms), {
    Module.warrenVibrations = (Module.warrenVibrations || 0) + 1;
    if (navigator.vibrate) try { navigator.vibrate(ms); } catch (e) {}
});

// One frame: the events since the last, the scene's frame, the menus and
// on-screen controls, and the buzz the frame asked for. The browser shows
// the canvas when this returns.
void draw_frame(WebGame& g, float dt) {
    g.run->pump_events();
    g.run->frame(dt);
    if (const float buzz = g.run->frame_buzz(); buzz > 0) vibrate_device(static_cast<int>(std::lround(buzz * 1000)));
}

void apply_screen_facts(WebGame& g) {
    if (!g.run) return;
    InputSystem& input = g.run->scene().service<InputSystem>();
    input.set_safe_area(g.screen.safe_area);
    if (g.screen.pixels_per_mm > 0) input.set_pixels_per_mm(g.screen.pixels_per_mm);  // 0: not told yet
    input.set_touch_device(g.screen.touch_device);
}

// The game is done with this page's level: stops the frames and the sound
// and hands the page `call` (Module.warrenQuit or Module.warrenOpenLevel).
void leave(WebGame& g) {
    g.leaving = true;
    emscripten_cancel_main_loop();
    g.run->scene().service<AudioSystem>().set_muted(true);
}

void animation_frame(void*) {
    WebGame& g = *g_game;
    if (g.context_lost || g.leaving) return;
    // Stepped by a test: only the frames it has granted.
    if (g.frames_granted == 0) return;
    if (g.frames_granted > 0) --g.frames_granted;
    const double start = emscripten_get_now();
    float dt = g.last_ms > 0 ? static_cast<float>((start - g.last_ms) / 1000.0) : 1.0f / 60.0f;
    if (g.fixed_dt > 0) dt = g.fixed_dt;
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
    // The pause menu's Quit returns to the page's level list; its Levels
    // opens the level chosen as the page opens any level.
    UiSystem& ui = UiSystem::of(g.run->scene());
    if (g.run->quit_requested()) {
        leave(g);
        EM_ASM({ if (Module.warrenQuit) Module.warrenQuit(); });
    } else if (const std::string wanted = ui.requested_level(); !wanted.empty()) {
        ui.clear_level_request();
        std::string error;
        if (level_file(wanted, error).empty()) {
            std::fprintf(stderr, "warning: the menu asked for a level that cannot be opened: %s\n", error.c_str());
        } else {
            leave(g);
            EM_ASM({ if (Module.warrenOpenLevel) Module.warrenOpenLevel(UTF8ToString($0)); }, wanted.c_str());
        }
    }
}

// A lost context takes every GPU object with it. The renderer and the
// menus' objects are let go at once (calls on a lost context do nothing)
// and the frames wait; the browser gives the context back (the page asked
// for that by preventing the loss' default) and on_context_restored makes
// them again. The page says so if the context does not come back (shell.html).
EM_BOOL on_context_lost(int, const void*, void*) {
    WebGame& g = *g_game;
    g.context_lost = true;
    ui_drop_gpu_objects();
    if (g.run) g.run->set_renderer(nullptr);
    g.renderer.reset();
    return EM_TRUE;
}

EM_BOOL on_context_restored(int, const void*, void*) {
    WebGame& g = *g_game;
    SDL_GL_MakeCurrent(g.window, g.context);
    // The context's extensions are enabled again: a restored WebGL context
    // starts with none, and the GL layer enables them only once per context.
    EM_ASM({
        if (GL.currentContext) {
            GL.currentContext.initExtensionsDone = false;
            GL.initExtensions(GL.currentContext);
        }
    });
    g.renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), true);
    if (!g.renderer->ok()) {
        fail_on_page("the graphics came back after a GPU reset, but the renderer cannot start again: " +
                     g.renderer->error());
        return EM_TRUE;
    }
    if (g.run) g.run->set_renderer(g.renderer);
    g.context_lost = false;
    g.last_ms = 0;  // the time without frames is not the game's
    ++g.context_restores;
    return EM_TRUE;
}

// Opens the canvas with a WebGL 2 context and the renderer; false after
// showing why.
bool open_canvas(WebGame& g) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail_on_page(std::string("cannot start the video system: ") + SDL_GetError());
        return false;
    }
    // The page's gamepads (the browser's Gamepad API) come as SDL's game
    // controllers; without them the game plays on.
    start_sdl_gamepads();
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
    emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_FALSE, &on_context_restored);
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

// ---- what the page tells the game -----------------------------------------------

// The screen's facts, in the canvas' pixels: the edges the notch and the
// rounded corners hide, the pixels in a millimetre, whether it is a touch
// device. The page sends them at the start and whenever the page's size changes.
EMSCRIPTEN_KEEPALIVE void warren_set_screen(double left, double right, double top, double bottom,
                                            double pixels_per_mm, int touch_device) {
    if (!g_game) return;
    auto finite_or_zero = [](double v) { return std::isfinite(v) && v > 0 ? static_cast<float>(v) : 0.0f; };
    ScreenFacts& f = g_game->screen;
    f.safe_area = {finite_or_zero(left), finite_or_zero(right), finite_or_zero(top), finite_or_zero(bottom)};
    f.pixels_per_mm = finite_or_zero(pixels_per_mm);
    f.touch_device = touch_device != 0;
    apply_screen_facts(*g_game);
}

// The page was hidden (another tab, the phone locked) or shown again. Hidden:
// the game pauses and goes quiet. Shown: the sound comes back (the audio
// context, which a browser suspends with a hidden page, runs again); the
// game stays paused until the player resumes it.
EMSCRIPTEN_KEEPALIVE void warren_page_visible(int visible) {
    if (!g_game || !g_game->run || g_game->leaving) return;
    Scene& scene = g_game->run->scene();
    if (!visible) {
        UiSystem::of(scene).pause();
        scene.service<AudioSystem>().set_muted(true);
        return;
    }
    scene.service<AudioSystem>().set_muted(false);
    EM_ASM({
        if (typeof AL !== 'undefined' && AL.contexts)
            for (const c of Object.values(AL.contexts))
                if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume().catch(() => {});
    });
    g_game->last_ms = 0;  // the hidden time is not the game's
}

// The phone's back button: the pause menu opens.
EMSCRIPTEN_KEEPALIVE void warren_pause() {
    if (g_game && g_game->run && !g_game->leaving) UiSystem::of(g_game->run->scene()).pause();
}

// ---- what the tests read and do ---------------------------------------------------

// The state of the page's game: {"level", "frames", "paused", "muted",
// "master_gain" (the sound backend's, null without one that records it),
// "context_lost", "context_restores", "leaving", "touch_device",
// "pixels_per_mm", "safe_area": [left, right, top, bottom], "screen": [w, h]
// (the canvas' pixels), "level_choices"}.
EMSCRIPTEN_KEEPALIVE const char* warren_status() {
    if (!g_game || !g_game->run) return "null";
    WebGame& g = *g_game;
    Scene& scene = g.run->scene();
    InputSystem& input = scene.service<InputSystem>();
    AudioSystem& audio = scene.service<AudioSystem>();
    const ScreenInsets& s = input.safe_area();
    const Vector2 screen = input.state().screen_size();
    nlohmann::json j = {{"level", g.level},
                        {"frames", g.run->frames()},
                        {"paused", UiSystem::of(scene).paused()},
                        {"controls_help", UiSystem::of(scene).controls_help_visible()},
                        {"muted", audio.muted()},
                        {"master_volume", audio.master_volume()},
                        {"context_lost", g.context_lost},
                        {"context_restores", g.context_restores},
                        {"leaving", g.leaving},
                        {"touch_device", input.touch_device()},
                        {"pixels_per_mm", input.pixels_per_mm()},
                        {"safe_area", {s.left, s.right, s.top, s.bottom}},
                        {"screen", {screen.x, screen.y}},
                        {"level_choices", UiSystem::of(scene).level_choices()}};
    g_reply = j.dump();
    return g_reply.c_str();
}

// Every enabled on-screen control that has a place, top one last, as
// [{"path", "type", "shown", "rect": [left, bottom, width, height]}], the rect a
// share of the screen (origin bottom-left), so a test finds a control's
// centre on the page from the scene, never from fixed positions.
EMSCRIPTEN_KEEPALIVE const char* warren_controls() {
    nlohmann::json out = nlohmann::json::array();
    if (g_game && g_game->run) {
        InputSystem& input = g_game->run->scene().service<InputSystem>();
        const Vector2 screen = input.state().screen_size();
        for (const Ref<TouchControl>& ref : input.controls()) {
            const TouchControl* c = ref.get();
            if (!c) continue;
            const ScreenRect r = c->screen_rect(screen);
            if (!(r.width > 0 && r.height > 0)) continue;
            out.push_back({{"path", c->game_object().path()},
                           {"type", c->type_name()},
                           {"shown", c->shown()},
                           {"rect", {r.left, r.bottom, r.width, r.height}}});
        }
    }
    g_reply = out.dump();
    return g_reply.c_str();
}

// Calls the operation `operation` of the `type` component on the object at
// `path`, as a menu button's binding does; false when there is none.
// For the tests' fingers: an object's place, the way it faces, whether it is
// active, and one component's fields as the dumps write them (type "" for
// none); null when there is no such object.
EMSCRIPTEN_KEEPALIVE const char* warren_probe(const char* path, const char* type) {
    GameObject* o = g_game && g_game->run ? g_game->run->scene().find_by_path(path) : nullptr;
    if (!o) return "null";
    const Vector3 p = o->transform().position(), f = o->transform().forward();
    nlohmann::json out{{"position", {p.x, p.y, p.z}}, {"forward", {f.x, f.y, f.z}}, {"active", o->active_in_hierarchy()}};
    // The middle of its colliders' bounds (what a ray aimed at it should meet).
    Vector3 lo, hi;
    bool any = false;
    for (const Collider* c : o->get_components<Collider>()) {
        Vector3 a, b;
        c->world_bounds(a, b);
        lo = any ? Vector3::min(lo, a) : a;
        hi = any ? Vector3::max(hi, b) : b;
        any = true;
    }
    if (any) {
        const Vector3 m = (lo + hi) * 0.5f;
        out["centre"] = {m.x, m.y, m.z};
    }
    if (type && type[0])
        if (const Component* c = o->get_component(type)) out["fields"] = dump_component(*c)["fields"];
    g_reply = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return g_reply.c_str();
}

// For the tests: every frame from now on is `seconds` long (0: as the clock
// says), so fingers driven from outside see the game step by known amounts
// however slowly the page draws.
EMSCRIPTEN_KEEPALIVE void warren_fixed_frame_time(double seconds) {
    if (g_game) g_game->fixed_dt = std::isfinite(seconds) && seconds > 0 && seconds <= 0.1 ? static_cast<float>(seconds) : 0.0f;
}

// For the tests: the game runs only the frames granted here from now on
// (each call adds `frames`), so fingers driven from outside act between known
// frames; a negative count lets it run freely again.
EMSCRIPTEN_KEEPALIVE void warren_grant_frames(int frames) {
    if (!g_game) return;
    WebGame& g = *g_game;
    g.frames_granted = frames < 0 ? -1 : std::max(g.frames_granted, 0) + frames;
}

// For the tests: sets an object active or not (a spawner stilled).
EMSCRIPTEN_KEEPALIVE int warren_set_active(const char* path, int active) {
    GameObject* o = g_game && g_game->run ? g_game->run->scene().find_by_path(path) : nullptr;
    if (!o) return 0;
    o->set_active(active != 0);
    return 1;
}

// What the menus drew last that takes a touch: each button's, slider's or
// panel's name and place, normalised, origin bottom-left (as warren_controls).
EMSCRIPTEN_KEEPALIVE const char* warren_menu_items() {
    nlohmann::json out = nlohmann::json::array();
    if (g_game && g_game->run) {
        const UiSystem& ui = UiSystem::of(g_game->run->scene());
        const std::vector<UiRect>& rects = ui.covered();
        const std::vector<std::string>& names = ui.covered_names();
        for (size_t i = 0; i < rects.size() && i < names.size(); ++i) {
            if (names[i].empty()) continue;
            const UiRect& r = rects[i];
            out.push_back({{"name", names[i]}, {"rect", {r.x0, 1 - r.y1, r.x1 - r.x0, r.y1 - r.y0}}});
        }
    }
    g_reply = out.dump();
    return g_reply.c_str();
}

// The player's settings now, as their file has them.
EMSCRIPTEN_KEEPALIVE const char* warren_settings() {
    g_reply = g_game && g_game->run ? format_player_settings(g_game->run->settings().settings()) : "null";
    return g_reply.c_str();
}

EMSCRIPTEN_KEEPALIVE int warren_invoke(const char* path, const char* type, const char* operation) {
    GameObject* o = g_game && g_game->run ? g_game->run->scene().find_by_path(path) : nullptr;
    Component* c = o ? o->get_component(type) : nullptr;
    if (!c) return 0;
    c->invoke(operation, 0);
    return 1;
}

// What the pause menu's buttons ask of the host: Quit, and Levels' choice.
EMSCRIPTEN_KEEPALIVE void warren_request_quit() {
    if (g_game && g_game->run) UiSystem::of(g_game->run->scene()).request_quit();
}
EMSCRIPTEN_KEEPALIVE void warren_request_level(const char* name) {
    if (g_game && g_game->run) UiSystem::of(g_game->run->scene()).request_level(name);
}

// Starts the game once the player's folder is read back (main starts that).
EMSCRIPTEN_KEEPALIVE void warren_begin();

}  // extern "C"

// Mounts the player's folder from IndexedDB, reads it back and then starts
// the game. Every file written there is copied back at once; while a copy
// runs, another asked for runs after it. Module.warrenStorageIdle() is true
// when every write has reached the storage (the tests wait for it). Without
// IndexedDB (a private window may refuse it) the game plays and keeps
// nothing; a storage fault is said once.
EM_JS(void, mount_player_dir, (const char* dir_name), {
    const dir = UTF8ToString(dir_name);
    let busy = false;
    let again = false;
    let usable = true;
    let warned = false;
    const warn = (what, err) => {
        if (!warned) console.warn("warning: the player's settings and controls " + what + " (the browser's storage: " + err + ")");
        warned = true;
    };
    const copyOut = () => {
        busy = true;
        again = false;
        FS.syncfs(false, (err) => {
            if (err) warn("were not saved", err);
            busy = false;
            if (again) copyOut();
        });
    };
    Module.warrenPersist = () => {
        if (!usable) return;
        if (busy) again = true;
        else copyOut();
    };
    Module.warrenStorageIdle = () => !busy && !again;
    try {
        FS.mkdir(dir);
        FS.mount(IDBFS, {}, dir);
    } catch (e) {
        usable = false;
        warn("cannot be kept", e);
        _warren_begin();
        return;
    }
    FS.syncfs(true, (err) => {
        if (err) {
            usable = false;
            warn("cannot be kept", err);
        }
        _warren_begin();
    });
});

// Starts the game once the player's folder is back from IndexedDB: the level
// the page names, else the last one played, else the default.
void warren_begin() {
    WebGame& g = *g_game;
    if (g.run) return;
    // The player's settings, read back from the storage with the folder.
    std::shared_ptr<SettingsStore> settings = SettingsStore::in_player_folder();
    std::string name = g.level_arg;
    if (name.empty()) name = last_level(*settings);
    if (name.empty()) name = "default";
    std::string error;
    const std::string file = level_file(name, error);
    if (file.empty()) {
        fail_on_page(error);
        return;
    }
    if (!open_canvas(g)) return;
    g.level = name;
    g.run = std::make_unique<GameRun>(g.window, g.renderer, g.quality, true);
    g.run->use_settings(settings);
    g.run->set_host_opens_levels(true);
    if (!g.run->start([&file](Scene& scene) { return load_level(scene, file); })) return;
    UiSystem::of(g.run->scene()).set_level_choices(level_names());
    UiSystem::of(g.run->scene()).set_controls_help_allowed(g.controls_help);
    apply_screen_facts(g);
    // The browser tests' own levels are not kept as the last level played.
    if (name.rfind("tests/", 0) != 0) g.run->set_current_level(name);
    EM_ASM({ if (Module.warrenStarted) Module.warrenStarted(UTF8ToString($0)); }, name.c_str());
    // 0: the browser's animation frame paces the loop. The page lives on.
    emscripten_set_main_loop_arg(&animation_frame, nullptr, 0, false);
}

// argv[1]: the level's name (empty: the last played, else the default);
// argv[3]: "0" keeps the first start's controls overlay away for this run;
// argv[4]: "1" (the tests' ?stepped=1) runs the game only the frames
// warren_grant_frames grants, a thirtieth of a second each, from its first;
// argv[2]: the render quality over the level's (low, medium, high or auto;
// empty: the level's).
int main(int argc, char** argv) {
    g_game = new WebGame();  // lives as long as the page
    WebGame& g = *g_game;
    g.level_arg = argc > 1 ? argv[1] : "";
    g.controls_help = !(argc > 3 && std::string(argv[3]) == "0");
    if (argc > 4 && std::string(argv[4]) == "1") {
        g.fixed_dt = 1.0f / 30.0f;
        g.frames_granted = 0;
    }
    if (argc > 2 && argv[2][0]) {
        g.quality = parse_render_quality(argv[2]);
        if (!g.quality) {
            fail_on_page(std::string("the quality \"") + argv[2] + "\" is none of low, medium, high or auto");
            return 1;
        }
    }
    if (!g.level_arg.empty()) {
        std::string error;
        if (level_file(g.level_arg, error).empty()) {
            fail_on_page(error);
            return 1;
        }
    }
    setenv("WARREN_CONFIG_DIR", k_player_dir, 1);
    set_file_written_hook(&persist_written_file);
    mount_player_dir(k_player_dir);
    return 0;
}
