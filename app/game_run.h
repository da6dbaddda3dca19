#pragma once
// What every front end of the game shares (the window, --screenshot and the
// browser): the components registered, the level loaded, and the scene drawn
// by a GL renderer one frame at a time, with the menus, the on-screen
// controls and the pointer. A host keeps only what is its own: its clock,
// the swap, an offscreen target or the browser's animation-frame callback.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/render_quality.h"

struct SDL_Window;
typedef union SDL_Event SDL_Event;

namespace warren {

class GlRenderer;
class Scene;
class SettingsStore;

// The engine's and the game's components, registered once in the process
// however many levels are loaded.
void register_components();

// Registers the components, loads `file` into `scene` and prints each of
// its warnings on stderr; false with the fault in `error`.
bool load_game_level(Scene& scene, const std::string& file, std::string& error);

class GameRun {
public:
    // The scene drawn into `window` by `renderer`, `quality` over the
    // level's. The scene's screen is the window's drawable, in pixels. An
    // interactive run reads the window's events and shows, hides or locks
    // the pointer as the game asks; a screenshot's is not interactive.
    GameRun(SDL_Window* window, std::shared_ptr<GlRenderer> renderer, std::optional<RenderQuality> quality,
            bool interactive);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    Scene& scene() { return *scene_; }

    // Fills the scene with `load` (false: it said why), then adds the menus
    // and the navigation view, so an F3 or F4 pressed in the first frame is seen.
    bool start(const std::function<bool(Scene&)>& load);

    // The window's events since the last frame: `host` sees each first (the
    // window's F11), size changes reach the scene, then the menus take what
    // is theirs and the rest is the game's input. False once the window is
    // asked to close.
    bool pump_events(const std::function<void(const SDL_Event&)>& host = {});

    // One frame of `dt` seconds: the scene, then the menus and on-screen
    // controls drawn over it into the renderer's target.
    void frame(float dt);
    long long frames() const { return frames_; }

    // The automatic render quality follows the frame rate: whether it is
    // being followed, and the seconds of a frame's work.
    bool quality_follows_frame_rate() const;
    void add_frame_time(float seconds);

    // Draws with `renderer` from now on (a browser's GL context was lost and
    // restored, and everything the old one held on the GPU went with it).
    void set_renderer(std::shared_ptr<GlRenderer> renderer);

    // The pause menu's Quit was pressed.
    bool quit_requested() const;

    // ---- the player's settings and the levels the menus offer ------------------
    // The store of the player's settings (SettingsStore::in_player_folder for
    // a player's run); before one is given they live in memory. Call before
    // start; every level loaded after gets them.
    void use_settings(std::shared_ptr<SettingsStore> store);
    SettingsStore& settings();
    // The level files the pause's Levels page offers, as load_game_level takes them.
    void set_level_choices(std::vector<std::string> files);
    // The level file now played (the host says which it loaded first); kept
    // in the settings as the last level.
    void set_current_level(const std::string& file);
    const std::string& current_level() const { return current_level_; }
    // Loads `file` in place of the level played: a new scene with the
    // screen's facts, the settings and the menus of the old one. False, with
    // one message on stderr, when it cannot be loaded; the old level plays on.
    // frame() calls it when the menus ask for a level, unless the host opens
    // the levels itself (the browser's page, which loads a level by its
    // address): then the request is left for the host to read.
    bool switch_level(const std::string& file);
    void set_host_opens_levels(bool on) { host_opens_levels_ = on; }
    // Seconds of buzz the last frame asked for (0: none), after a pad's motors took it.
    float frame_buzz() const { return frame_buzz_; }

private:
    void publish_size();
    std::unique_ptr<Scene> make_scene() const;
    void add_menus(Scene& scene);

    SDL_Window* window_;
    std::shared_ptr<GlRenderer> renderer_;
    std::optional<RenderQuality> quality_;
    std::unique_ptr<Scene> scene_;
    bool interactive_;
    bool host_opens_levels_ = false;
    float frame_buzz_ = 0;
    long long frames_ = 0;
    std::shared_ptr<SettingsStore> settings_;
    std::vector<std::string> level_choices_;
    std::string current_level_;
};

}  // namespace warren
