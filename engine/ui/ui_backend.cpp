#include "engine/ui/ui_backend.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/ui/ui_system.h"

namespace warren {

namespace {

// The text's size comes from the screen (menu_metrics: its height and its
// physical size). The font is rasterised large and drawn scaled down, so it
// stays sharp on displays with two pixels per point.
constexpr float k_font_pixels = 36.0f;
constexpr const char* k_font_files[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

struct Backend {
    bool ready = false;
    SDL_Window* window = nullptr;
    float font_pixels = k_font_pixels;
    float scale = 0;  // the style's current size factor
    ImGuiStyle base_style;
    bool pointer_locked = false;
    bool mouse_press_taken = false;      // the left button went down on the menus
    std::vector<int64_t> fingers_taken;  // fingers that began on the menus
    std::vector<UiRect> covered;         // copied from the last drawn frame
};
Backend g;

void set_style(ImGuiStyle& s) {
    ImGui::StyleColorsDark(&s);
    s.WindowRounding = 10;
    s.ChildRounding = 8;
    s.FrameRounding = 8;
    s.GrabRounding = 8;
    s.PopupRounding = 8;
    s.WindowBorderSize = 0;
    s.WindowPadding = ImVec2(14, 14);
    s.FramePadding = ImVec2(14, 10);
    s.ItemSpacing = ImVec2(10, 10);
    s.GrabMinSize = 28;
    s.ScrollbarSize = 18;
    s.TouchExtraPadding = ImVec2(4, 4);  // fingers are less exact than a mouse
    s.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 0.98f, 1.00f);
    c[ImGuiCol_TitleBg] = ImVec4(0.10f, 0.12f, 0.16f, 0.95f);
    c[ImGuiCol_TitleBgActive] = ImVec4(0.12f, 0.16f, 0.22f, 0.95f);
    c[ImGuiCol_Button] = ImVec4(0.20f, 0.40f, 0.68f, 0.90f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.28f, 0.50f, 0.80f, 1.00f);
    c[ImGuiCol_ButtonActive] = ImVec4(0.14f, 0.32f, 0.58f, 1.00f);
    c[ImGuiCol_FrameBg] = ImVec4(0.16f, 0.18f, 0.23f, 0.95f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.20f, 0.23f, 0.30f, 1.00f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.22f, 0.27f, 0.36f, 1.00f);
    c[ImGuiCol_SliderGrab] = ImVec4(0.42f, 0.64f, 0.96f, 1.00f);
    c[ImGuiCol_SliderGrabActive] = ImVec4(0.58f, 0.76f, 1.00f, 1.00f);
}

void load_font(ImGuiIO& io) {
    for (const char* path : k_font_files) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        if (io.Fonts->AddFontFromFileTTF(path, k_font_pixels)) {
            g.font_pixels = k_font_pixels;
            return;
        }
    }
    io.Fonts->AddFontDefault();  // ImGui's own small pixel font, scaled up
    g.font_pixels = 13.0f;
}

// The GLSL version line for the context SDL made.
const char* glsl_version() {
    int profile = 0, major = 0, minor = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    if (profile == SDL_GL_CONTEXT_PROFILE_ES) return "#version 300 es";
    const int v = major * 10 + minor;
    if (v >= 33) return "#version 330 core";
    if (v >= 32) return "#version 150";
    return "#version 130";
}

bool taken_finger(int64_t id) { return std::find(g.fingers_taken.begin(), g.fingers_taken.end(), id) != g.fingers_taken.end(); }

bool covers(float x, float y) {
    for (const UiRect& r : g.covered)
        if (r.contains(x, y)) return true;
    return false;
}

// A mouse position (window units) as a fraction of the window.
bool covers_mouse(int x, int y) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    return d.x > 0 && d.y > 0 && covers(static_cast<float>(x) / d.x, static_cast<float>(y) / d.y);
}

// The menus' gamepad navigation from the pad that plays (the one the game
// reads, not whichever SDL lists first): the d-pad or the left stick moves
// the focus, A presses, B goes back, the shoulders switch windows.
void feed_gamepad_nav(ImGuiIO& io, const InputSystem& input) {
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    if (!input.gamepad_connected()) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    const GamepadState& pad = input.gamepad();
    struct NavButton { ImGuiNavInput_ nav; GamepadButton button; };
    constexpr NavButton k_nav[] = {
        {ImGuiNavInput_Activate, GamepadButton::a},           {ImGuiNavInput_Cancel, GamepadButton::b},
        {ImGuiNavInput_Menu, GamepadButton::x},               {ImGuiNavInput_Input, GamepadButton::y},
        {ImGuiNavInput_DpadLeft, GamepadButton::dpad_left},   {ImGuiNavInput_DpadRight, GamepadButton::dpad_right},
        {ImGuiNavInput_DpadUp, GamepadButton::dpad_up},       {ImGuiNavInput_DpadDown, GamepadButton::dpad_down},
        {ImGuiNavInput_FocusPrev, GamepadButton::left_shoulder}, {ImGuiNavInput_FocusNext, GamepadButton::right_shoulder},
        {ImGuiNavInput_TweakSlow, GamepadButton::left_shoulder}, {ImGuiNavInput_TweakFast, GamepadButton::right_shoulder},
    };
    for (const NavButton& n : k_nav) io.NavInputs[n.nav] = pad.held(n.button) ? 1.0f : 0.0f;
    const Vector2 stick = gamepad_stick_filter(pad.left_stick());
    io.NavInputs[ImGuiNavInput_LStickLeft] = std::max(-stick.x, 0.0f);
    io.NavInputs[ImGuiNavInput_LStickRight] = std::max(stick.x, 0.0f);
    io.NavInputs[ImGuiNavInput_LStickUp] = std::max(stick.y, 0.0f);
    io.NavInputs[ImGuiNavInput_LStickDown] = std::max(-stick.y, 0.0f);
}

}  // namespace

bool ui_init(SDL_Window* window, void* gl_context) {
    if (g.ready) return true;
    if (!window || !gl_context) {
        Log::error("ui: ui_init needs the window and its GL context; the menus are not drawn");
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the game stores nothing between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the pointer is the game's (apply_cursor)
    load_font(io);
    set_style(g.base_style);
    ImGui::GetStyle() = g.base_style;
    g.scale = 1;

    if (!ImGui_ImplSDL2_InitForOpenGL(window, gl_context)) {
        Log::error("ui: ImGui's SDL backend did not start; the menus are not drawn");
        ImGui::DestroyContext();
        return false;
    }
    const char* glsl = glsl_version();
    if (!ImGui_ImplOpenGL3_Init(glsl)) {
        Log::error(str("ui: ImGui's OpenGL backend did not start (", glsl, "); the menus are not drawn"));
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    g.window = window;
    g.ready = true;
    return true;
}

void ui_shutdown() {
    if (!g.ready) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    g = Backend{};
}

void ui_drop_gpu_objects() {
    if (g.ready) ImGui_ImplOpenGL3_DestroyDeviceObjects();
}

bool ui_process_event(const SDL_Event& e) {
    if (!g.ready) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
        case SDL_FINGERDOWN:
            if (!covers(e.tfinger.x, e.tfinger.y)) return false;
            if (!taken_finger(e.tfinger.fingerId)) g.fingers_taken.push_back(e.tfinger.fingerId);
            return true;
        case SDL_FINGERMOTION: return taken_finger(e.tfinger.fingerId);
        case SDL_FINGERUP: {
            auto it = std::find(g.fingers_taken.begin(), g.fingers_taken.end(), e.tfinger.fingerId);
            if (it == g.fingers_taken.end()) return false;
            g.fingers_taken.erase(it);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (g.pointer_locked) return false;
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // the finger itself comes separately
            if (!covers_mouse(e.button.x, e.button.y)) return false;
            if (e.button.button == SDL_BUTTON_LEFT) g.mouse_press_taken = true;
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) g.mouse_press_taken = false;
            return false;
        case SDL_MOUSEMOTION:
            if (g.pointer_locked) return false;
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            // A drag that began on the menus (a slider) stays theirs.
            return g.mouse_press_taken && (e.motion.state & SDL_BUTTON_LMASK);
        case SDL_MOUSEWHEEL: {
            if (g.pointer_locked) return false;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            return covers_mouse(x, y);
        }
        default: return false;
    }
}

void ui_draw(Scene& scene) {
    if (!g.ready) return;
    ImGuiIO& io = ImGui::GetIO();
    g.pointer_locked = Input::of(scene).cursor_lock() == CursorLock::locked;
    if (g.pointer_locked) {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouse;  // the pointer's place means nothing while locked
        g.mouse_press_taken = false;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
    }

    ImGui_ImplOpenGL3_NewFrame();
    // ImGui's SDL backend would open SDL's first controller each frame for
    // the menus' gamepad navigation: the flag is off while it runs, and the
    // pad the game plays with is fed after it.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();  // sets the display size from the window
    feed_gamepad_nav(io, scene.service<InputSystem>());
    const MenuMetrics m = menu_metrics(io.DisplaySize.x, io.DisplaySize.y, scene.service<InputSystem>().pixels_per_mm());
    if (m.style_scale != g.scale) {
        ImGui::GetStyle() = g.base_style;
        ImGui::GetStyle().ScaleAllSizes(m.style_scale);
        g.scale = m.style_scale;
    }
    io.FontGlobalScale = m.text_pixels / g.font_pixels;

    ImGui::NewFrame();
    UiSystem& ui = UiSystem::of(scene);
    ui.build_imgui();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    g.covered = ui.covered();
}

}  // namespace warren
