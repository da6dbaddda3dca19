#include "app/game_run.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/nav/navigation.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_system.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/ui/sdl_input.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/player_settings.h"
#include "engine/ui/ui_system.h"
#include "game/game_components.h"

namespace warren {

void register_components() {
    static const bool registered = [] {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        return true;
    }();
    (void)registered;
}

bool load_game_level(Scene& scene, const std::string& file, std::string& error) {
    register_components();
    const LoadResult r = load_level_file(scene, file);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    for (const auto& w : r.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    return true;
}

namespace {

// F4: the navigation mesh's outlines and every agent's path ahead, drawn over
// the scene. Off at start. It draws the navigation the level already has (made
// by its agents) and never makes one, so F4 in a level without agents bakes
// nothing and shows nothing. The key is read from the input state, so a
// scripted --input can turn the view on for a screenshot.
class NavDebugView final : public SceneSystem {
public:
    explicit NavDebugView(Scene&) {}
    int order() const override { return 900; }  // after the input; the render hook before RenderSystem's (1000)

    void begin_frame(Scene& scene) override {
        if (Input::of(scene).get_key_down(Key::f4)) visible_ = !visible_;
    }

    void render(Scene& scene) override {
        if (!visible_) return;
        const Navigation* nav = scene.find_service<Navigation>();
        RenderSystem* rs = scene.find_service<RenderSystem>();
        if (!nav || !rs) return;
        // Both vectors keep their storage from frame to frame.
        nav_lines_.clear();
        nav->debug_lines(nav_lines_, true, true);
        lines_.clear();
        for (const NavLine& n : nav_lines_) {
            auto channel = [&](int shift) { return static_cast<float>((n.colour >> shift) & 0xffu) / 255.0f; };
            lines_.push_back({n.a, n.b, Color(channel(24), channel(16), channel(8), channel(0)), 2.0f});
        }
        rs->draw_lines(lines_.data(), lines_.size());
    }

private:
    bool visible_ = false;
    std::vector<NavLine> nav_lines_;
    std::vector<DebugLine> lines_;
};

}  // namespace

GameRun::GameRun(SDL_Window* window, std::shared_ptr<GlRenderer> renderer, std::optional<RenderQuality> quality,
                 bool interactive)
    : window_(window), renderer_(std::move(renderer)), quality_(quality), interactive_(interactive),
      settings_(std::make_shared<SettingsStore>()) {
    scene_ = make_scene();
}

GameRun::~GameRun() = default;

std::unique_ptr<Scene> GameRun::make_scene() const {
    auto scene = std::make_unique<Scene>();
    RenderSystem& rs = scene->service<RenderSystem>();
    rs.set_backend(renderer_);
    rs.set_quality_override(quality_);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    rs.set_screen_size(w, h);
    scene->service<InputSystem>().set_screen_size(static_cast<float>(w), static_cast<float>(h));
    return scene;
}

// Tells the scene how big the drawable is (pixels, which differ from window
// points on high-density screens) and, on the desktop, how dense the display
// is, so on-screen controls keep their size in millimetres. A display that
// tells no believable density leaves the input to assume one (and say so).
void GameRun::publish_size() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    scene_->service<RenderSystem>().set_screen_size(w, h);
    InputSystem& input = scene_->service<InputSystem>();
    input.set_screen_size(static_cast<float>(w), static_cast<float>(h));
#ifndef __EMSCRIPTEN__  // the page tells the browser's density itself
    float ddpi = 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 50 && ddpi <= 1200 && ww > 0) {
        // The display's dots per inch count window points where the drawable is denser.
        const float per_point = static_cast<float>(w) / static_cast<float>(ww);
        input.set_pixels_per_mm(ddpi / 25.4f * (per_point > 0 ? per_point : 1.0f));
    }
#endif
}

void GameRun::add_menus(Scene& scene) {
    scene.service<NavDebugView>();
    UiSystem& ui = scene.service<UiSystem>();
    ui.set_level_choices(level_choices_);
    settings_->forced_quality = quality_;
    ui.set_settings_store(settings_);
}

bool GameRun::start(const std::function<bool(Scene&)>& load) {
    if (load && !load(*scene_)) return false;
    add_menus(*scene_);
    return true;
}

void GameRun::use_settings(std::shared_ptr<SettingsStore> store) {
    if (!store) return;
    settings_ = std::move(store);
    if (scene_->find_service<UiSystem>()) add_menus(*scene_);
}

SettingsStore& GameRun::settings() { return *settings_; }

void GameRun::set_level_choices(std::vector<std::string> files) {
    level_choices_ = std::move(files);
    if (UiSystem* ui = scene_->find_service<UiSystem>()) ui->set_level_choices(level_choices_);
}

void GameRun::set_current_level(const std::string& file) {
    current_level_ = file;
    if (file.empty()) return;
    PlayerSettings s = settings_->settings();
    s.last_level = file;
    settings_->change(s, SettingsStore::By::host);
}

bool GameRun::switch_level(const std::string& file) {
    std::unique_ptr<Scene> next = make_scene();
    // What the host told the old scene about the screen holds for the new one.
    next->service<InputSystem>().take_screen_facts(scene_->service<InputSystem>());
    std::string error;
    if (!load_game_level(*next, file, error)) {
        std::fprintf(stderr, "warren: cannot switch to the level %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    add_menus(*next);
    scene_ = std::move(next);
    set_current_level(file);
    return true;
}

bool GameRun::pump_events(const std::function<void(const SDL_Event&)>& host) {
    InputSystem& input = scene_->service<InputSystem>();
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (host) host(e);
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) publish_size();
        if (!ui_process_event(e)) feed_sdl_event(input, e, sdl_viewport(window_));
    }
    return open;
}

void GameRun::frame(float dt) {
    scene_->frame(dt);
    // The frame's buzz (InputSystem::vibrate) goes to the pad's motors, and
    // the browser's host hands it to the phone (frame_buzz).
    frame_buzz_ = scene_->service<InputSystem>().take_vibration();
    if (interactive_ && frame_buzz_ > 0) rumble_sdl_gamepad(frame_buzz_);
    gl::BindFramebuffer(GL_FRAMEBUFFER, renderer_->target_framebuffer);
    ui_draw(*scene_);  // the menus and on-screen controls show in screenshots too
    if (interactive_) apply_cursor(window_, scene_->service<InputSystem>().state());
    ++frames_;
    // A level picked in the menus is loaded between frames.
    UiSystem& ui = UiSystem::of(*scene_);
    if (!host_opens_levels_ && !ui.requested_level().empty()) {
        const std::string file = ui.requested_level();
        ui.clear_level_request();
        switch_level(file);
    }
}

bool GameRun::quality_follows_frame_rate() const {
    return scene_->service<RenderSystem>().quality_setting() == RenderQuality::automatic;
}

void GameRun::add_frame_time(float seconds) { scene_->service<RenderSystem>().add_frame_time(seconds); }

void GameRun::set_renderer(std::shared_ptr<GlRenderer> renderer) {
    renderer_ = std::move(renderer);
    scene_->service<RenderSystem>().set_backend(renderer_);
}

bool GameRun::quit_requested() const { return UiSystem::of(*scene_).quit_requested(); }

}  // namespace warren
