#pragma once
// The window: an SDL window with an OpenGL context (3.3 core on desktops,
// ES 3.0 where that is what there is) and the main loop's clock, swap and
// frame-rate cap around the GameRun every front end shares (game_run.h).
// run_screenshot renders a fixed number of frames into an offscreen target
// and saves the last as a PNG; it needs no display (SDL's offscreen driver)
// and works under Xvfb too.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"

namespace warren {

class Scene;
class SettingsStore;

struct WindowOptions {
    std::string title = "Warren";
    int width = 1280, height = 720;  // window size in points (pixels for screenshots)
    // Loads the level (and any input script) into the scene; false after it
    // printed the fault. Called once the renderer is ready.
    std::function<bool(Scene&)> load;
    // Screenshots: frames to run, the fixed frame time in seconds, the PNG file.
    long long frames = 1;
    float dt = 0.02f;
    std::string screenshot;
    // Render quality over the level's (--quality). In a screenshot auto
    // means high, so the same run gives the same picture.
    std::optional<RenderQuality> quality;
    // Samples per pixel (--msaa): 0 draws with no multisampling. A measure of
    // shading leaves it out; a phone's tile GPU resolves it almost for free.
    int msaa = 4;
    // The player's settings (the window's come from the player's folder;
    // nothing: in memory), the level files the pause's Levels page offers,
    // and the file `load` loads (kept as the last level played).
    std::shared_ptr<SettingsStore> settings;
    std::vector<std::string> level_choices;
    std::string level_file;
};

// Plays until the window closes. Exit code 0, or 1 when no window or level.
int run_window(const WindowOptions& opts);
// Renders opts.frames frames of opts.dt seconds and writes the last to
// opts.screenshot. Exit code 0, or 1 with one message on stderr.
int run_screenshot(const WindowOptions& opts);

}  // namespace warren
