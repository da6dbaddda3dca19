#include "app/window_app.h"

#include "app/game_run.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/render/gl_api.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/sdl_input.h"
#include "engine/ui/ui_backend.h"

namespace warren {

namespace {

// SDL, one window and its GL context, torn down in the right order.
class Window {
public:
    ~Window() {
        if (ui_started) ui_shutdown();
        renderer.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (sdl_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // False with the reason in `error`.
    // `samples` per pixel for the window's own picture, 0 for none.
    bool open(const WindowOptions& opts, bool visible, int samples, std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot start the video system: ") + SDL_GetError();
            return false;
        }
        sdl_started = true;
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (!visible) flags |= SDL_WINDOW_HIDDEN;
        // Desktop GL 3.3 core first, then GLES 3.0 (phones, some drivers);
        // each with and without multisampling.
        struct Attempt { bool gles; bool msaa; };
        const Attempt attempts[] = {{false, true}, {false, false}, {true, true}, {true, false}};
        std::string tried;
        for (const Attempt& a : attempts) {
            if (a.msaa && samples <= 0) continue;
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.gles ? 0 : 3);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.msaa ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.msaa ? samples : 0);
            window = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                                      opts.height, flags);
            if (window) context = SDL_GL_CreateContext(window);
            if (context) {
                gles = a.gles;
                break;
            }
            tried += std::string(tried.empty() ? "" : "; ") + (a.gles ? "OpenGL ES 3.0" : "OpenGL 3.3") +
                     (a.msaa ? " with " + std::to_string(samples) + "x multisampling: " : std::string(": ")) + SDL_GetError();
            if (window) SDL_DestroyWindow(window);
            window = nullptr;
        }
        if (!context) {
            error = "cannot make an OpenGL context (" + tried + ")";
            return false;
        }
        SDL_GL_MakeCurrent(window, context);
        renderer = std::make_shared<GlRenderer>(reinterpret_cast<gl::Loader>(&SDL_GL_GetProcAddress), gles);
        if (!renderer->ok()) {
            error = "the renderer cannot start: " + renderer->error();
            return false;
        }
        // Menus and on-screen controls; without them the game still plays.
        ui_started = ui_init(window, context);
        return true;
    }

    void drawable_size(int& w, int& h) const { SDL_GL_GetDrawableSize(window, &w, &h); }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    bool sdl_started = false;
    bool ui_started = false;
    std::shared_ptr<GlRenderer> renderer;
};

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// SDL's video drivers that draw nowhere a person can see.
bool invisible_driver(std::string_view name) { return name == "offscreen" || name == "dummy" || name == "evdev"; }

// Why the window could not be seen, or empty when it can: no display to put
// it on (DISPLAY and WAYLAND_DISPLAY unset, with SDL_VIDEODRIVER unset or
// naming x11 or wayland only), or an SDL driver that shows nothing. Without
// this check the game would run invisibly at full speed.
std::string no_display_reason(bool sdl_started) {
    // Once SDL's video has started, the driver it chose tells.
    if (sdl_started) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && invisible_driver(driver))
            return std::string("SDL's \"") + driver + "\" video driver shows no window";
        return "";
    }
    if (has_display()) return "";
    const char* env = std::getenv("SDL_VIDEODRIVER");
    std::string_view list = env ? env : "";
    bool only_desktop = true;  // every driver named needs DISPLAY or WAYLAND_DISPLAY
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (!name.empty() && name != "x11" && name != "wayland") only_desktop = false;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return only_desktop ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : "";
}

void report_no_display(const std::string& reason) {
    std::fprintf(stderr,
                 "warren: no display: %s; run the game under a desktop session (or Xvfb), or draw without one with "
                 "--screenshot FILE --frames N, or play without a window with --headless --frames N\n",
                 reason.c_str());
}

// The screenshot's picture is drawn into a multisampled framebuffer of its
// own (the offscreen driver's surface has no multisampling) and resolved
// into a plain one to be read back, so its edges are as smooth as the
// window's. Without one the picture is drawn into the window's framebuffer.
class MultisampleTarget {
public:
    ~MultisampleTarget() { release(); }

    bool make(int width, int height, int wanted_samples) {
        for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {}  // older errors are not this one's
        GLint most = 0;
        gl::GetIntegerv(GL_MAX_SAMPLES, &most);
        const int samples = std::min(wanted_samples, static_cast<int>(most));
        if (samples < 2) return false;
        gl::GenRenderbuffers(3, buffers_);
        gl::GenFramebuffers(1, &draw_);
        gl::GenFramebuffers(1, &resolve_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
        gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        gl::BindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
        gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        gl::BindRenderbuffer(GL_RENDERBUFFER, buffers_[2]);
        gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, width, height);
        gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl::BindFramebuffer(GL_FRAMEBUFFER, draw_);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
        bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::BindFramebuffer(GL_FRAMEBUFFER, resolve_);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[2]);
        ok = ok && gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        ok = ok && gl::GetError() == GL_NO_ERROR;
        if (!ok) release();
        width_ = width;
        height_ = height;
        return ok;
    }
    GLuint draw_framebuffer() const { return draw_; }
    // Averages the samples into the plain framebuffer and returns it.
    GLuint resolve() {
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, draw_);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_);
        gl::BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        return resolve_;
    }

private:
    void release() {
        if (draw_) gl::DeleteFramebuffers(1, &draw_);
        if (resolve_) gl::DeleteFramebuffers(1, &resolve_);
        if (buffers_[0]) gl::DeleteRenderbuffers(3, buffers_);
        draw_ = resolve_ = 0;
        std::memset(buffers_, 0, sizeof buffers_);
    }
    GLuint buffers_[3] = {};
    GLuint draw_ = 0, resolve_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace

int run_window(const WindowOptions& opts) {
    if (const std::string reason = no_display_reason(false); !reason.empty()) {
        report_no_display(reason);
        return 1;
    }
    Window win;
    std::string error;
    if (!win.open(opts, true, opts.msaa, error)) {
        // SDL's video that cannot start has no display to reach (DISPLAY names no server).
        const std::string reason = win.sdl_started ? no_display_reason(true) : error;
        if (!reason.empty()) {
            report_no_display(reason);
            return 1;
        }
        std::fprintf(stderr, "warren: %s\n", error.c_str());
        return 1;
    }
    if (const std::string reason = no_display_reason(true); !reason.empty()) {
        report_no_display(reason);
        return 1;
    }
    // Vertical sync where the driver allows it, adaptive first.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);

    // Game controllers play in the window (recordings and screenshots take
    // none); closed before the window goes.
    struct Gamepads {
        Gamepads() { start_sdl_gamepads(); }
        ~Gamepads() { stop_sdl_gamepads(); }
    } gamepads;
    GameRun run(win.window, win.renderer, opts.quality, true);
    run.use_settings(opts.settings);
    if (!run.start(opts.load)) return 1;
    run.set_level_choices(opts.level_choices);
    run.set_current_level(opts.level_file);
    auto fullscreen_key = [&](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11) {
            const bool full = SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    };
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    for (;;) {
        const auto frame_start = clock::now();
        if (!run.pump_events(fullscreen_key)) break;
        const auto now = clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        run.frame(dt);
        // The automatic quality is fed the frame's work: the GPU's too (the
        // finish waits for it), but not the wait for the display or the cap below.
        if (run.quality_follows_frame_rate()) {
            gl::Finish();
            run.add_frame_time(std::chrono::duration<float>(clock::now() - frame_start).count());
        }
        SDL_GL_SwapWindow(win.window);
        if (run.quit_requested()) break;  // the pause menu's Quit

        // Hold the clock's target frame rate (-1: as fast as the display lets us).
        const int target = run.scene().time().target_frame_rate();
        if (target > 0) {
            const auto due = frame_start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / target));
            if (due > clock::now()) std::this_thread::sleep_until(due);
        }
    }
    return 0;
}

int run_screenshot(const WindowOptions& opts) {
    // With no display at all, draw offscreen (EGL on the software renderer).
    if (!has_display() && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    Window win;
    std::string error;
    if (!win.open(opts, false, 0, error)) {
        std::fprintf(stderr, "warren: --screenshot: %s\n", error.c_str());
        return 1;
    }
    int w = 0, h = 0;
    win.drawable_size(w, h);
    MultisampleTarget msaa;
    if (opts.msaa > 0 && msaa.make(w, h, opts.msaa)) win.renderer->target_framebuffer = msaa.draw_framebuffer();
    // No events are read and no frame times fed, so the same run gives the
    // same picture and auto stays at high and full resolution.
    GameRun run(win.window, win.renderer, opts.quality, false);
    run.use_settings(opts.settings);
    if (!run.start(opts.load)) return 1;
    run.set_level_choices(opts.level_choices);
    for (long long i = 0; i < opts.frames; ++i) {
        run.frame(opts.dt);
        if (i + 1 < opts.frames) SDL_GL_SwapWindow(win.window);
    }
    if (win.renderer->target_framebuffer) win.renderer->target_framebuffer = msaa.resolve();
    std::vector<uint8_t> pixels;
    if (!win.renderer->read_pixels(w, h, pixels)) {
        std::fprintf(stderr, "warren: --screenshot: cannot read the frame back from the GPU\n");
        return 1;
    }
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // the picture, not the blending's alpha
    if (!stbi_write_png(opts.screenshot.c_str(), w, h, 4, pixels.data(), w * 4)) {
        std::fprintf(stderr, "warren: --screenshot: cannot write %s\n", opts.screenshot.c_str());
        return 1;
    }
    return 0;
}

}  // namespace warren
