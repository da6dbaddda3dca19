// The menus drawn for real: an offscreen SDL window (no display needed), an
// OpenGL 3.3 context, ImGui's backends, and pixels read back.

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdlib>
#include <string>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/scene/scene.h"
#include "engine/ui/sdl_input.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_text.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The GL driver keeps what it allocates for a context (and the shader
// variants it compiles while drawing) past its own unloading, where the leak
// checker can no longer tell it from ours. So the window's start-up, its
// frames and its shut-down are left out of the leak check here (not out of
// the address checks); the menus' own memory is leak-checked by test_ui,
// which draws the same widgets through ImGui with no driver at all.
struct DriverAllocations {
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
};
#else
struct DriverAllocations {
    DriverAllocations() {}
    ~DriverAllocations() {}
};
#endif

using namespace warren;

namespace {

constexpr int k_w = 320, k_h = 200;

// GL entry points by hand: this test needs only three.
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
constexpr unsigned k_color_buffer_bit = 0x4000, k_rgba = 0x1908, k_unsigned_byte = 0x1401;

struct WindowFixture : ::testing::Test {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ClearColorFn clear_color = nullptr;
    ClearFn clear = nullptr;
    ReadPixelsFn read_pixels = nullptr;

    void SetUp() override {
        DriverAllocations driver;
        // Offscreen unless the caller chose a driver: CI has no display.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Mesa's software renderer draws on this thread, not on workers of its
        // own, so the per-thread leak exemption below covers its drawing.
        setenv("LP_NUM_THREADS", "0", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << "SDL could not start its video: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("ui test", 0, 0, k_w, k_h, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << "no window: " << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << "no OpenGL 3.3 context: " << SDL_GetError();
        clear_color = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
        clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
        read_pixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
        ASSERT_TRUE(clear_color && clear && read_pixels);
        ASSERT_TRUE(ui_init(window, context));
    }
    void TearDown() override {
        DriverAllocations driver;
        ui_shutdown();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // The frame over a dark blue "scene".
    void draw(Scene& scene) {
        DriverAllocations driver;
        clear_color(0, 0, 0.5f, 1);
        clear(k_color_buffer_bit);
        ui_draw(scene);
    }
    // A pixel at (x, y) counted from the bottom-left, like GL does.
    std::array<int, 3> pixel(int x, int y) const {
        unsigned char p[4] = {};
        read_pixels(x, y, 1, 1, k_rgba, k_unsigned_byte, p);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(WindowFixture, APanelAndAJoystickShowOverTheScene) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    const SdlViewport view = sdl_viewport(window);
    input.set_screen_size(view.drawable.x, view.drawable.y);

    GameObject& menu = scene.create_object("Menu");
    UIPanel& panel = menu.add_component<UIPanel>();
    panel.left = 0.05f;
    panel.bottom = 0.1f;
    panel.width = 0.4f;
    panel.height = 0.5f;
    panel.background_color = {0.9f, 0.1f, 0.1f};
    panel.background_alpha = 1;
    scene.create_object("Title", &menu).add_component<UIText>().text = "Paused";
    Joystick& pad = scene.create_object("Move").add_component<Joystick>();
    pad.center_x = 0.75f;
    pad.center_y = 0.5f;
    pad.radius = 0.3f;

    scene.frame(0.02f);
    draw(scene);
    draw(scene);  // ImGui places new windows on their second frame

    // Inside the panel, near its bottom-left corner (away from the text): red.
    const auto inside = pixel(static_cast<int>(0.1f * k_w), static_cast<int>(0.15f * k_h));
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[2], 60);
    // Outside every panel and control: the scene shows through.
    const auto outside = pixel(static_cast<int>(0.3f * k_w), static_cast<int>(0.85f * k_h));
    EXPECT_EQ(outside, (std::array<int, 3>{0, 0, 128}));
    // The joystick's knob at rest sits on its centre and lightens the scene.
    const auto knob = pixel(static_cast<int>(0.75f * k_w), static_cast<int>(0.5f * k_h));
    EXPECT_GT(knob[0], 60);
    EXPECT_GT(knob[2], 128);

    // Hidden, the panel is gone on the next frame.
    panel.hide();
    draw(scene);
    EXPECT_EQ(pixel(static_cast<int>(0.1f * k_w), static_cast<int>(0.15f * k_h)), (std::array<int, 3>{0, 0, 128}));
}

// Presses that begin on a menu are the menu's, with everything that follows
// from them; the rest, and every release, reach the game.
TEST_F(WindowFixture, PressesOnTheMenusStayOffTheGame) {
    Scene scene;
    GameObject& menu = scene.create_object("Menu");
    UIPanel& panel = menu.add_component<UIPanel>();
    panel.left = 0;
    panel.bottom = 0;
    panel.width = 0.5f;
    panel.height = 1;
    draw(scene);
    draw(scene);

    auto finger = [](Uint32 type, SDL_FingerID id, float x) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = 0.5f;
        return e;
    };
    auto mouse = [](Uint32 type, int x, Uint32 state = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = k_h / 2;
            e.motion.state = state;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = k_h / 2;
        }
        return e;
    };
    struct Step {
        const char* what;
        SDL_Event e;
        bool taken;
    };
    const Step steps[] = {
        {"a finger on the panel", finger(SDL_FINGERDOWN, 1, 0.25f), true},
        {"a finger beside it", finger(SDL_FINGERDOWN, 2, 0.75f), false},
        {"the first finger slides off the panel", finger(SDL_FINGERMOTION, 1, 0.9f), true},
        {"the second slides onto it", finger(SDL_FINGERMOTION, 2, 0.25f), false},
        {"the first lifts", finger(SDL_FINGERUP, 1, 0.9f), true},
        {"the second lifts on the panel", finger(SDL_FINGERUP, 2, 0.25f), false},
        {"the mouse presses on the panel", mouse(SDL_MOUSEBUTTONDOWN, k_w / 4), true},
        {"and drags off it", mouse(SDL_MOUSEMOTION, k_w - 10, SDL_BUTTON_LMASK), true},
        {"the release always reaches the game", mouse(SDL_MOUSEBUTTONUP, k_w - 10), false},
        {"a press beside the panel", mouse(SDL_MOUSEBUTTONDOWN, k_w - 10), false},
        {"and its drag onto it", mouse(SDL_MOUSEMOTION, k_w / 4, SDL_BUTTON_LMASK), false},
    };
    for (const Step& s : steps) EXPECT_EQ(ui_process_event(s.e), s.taken) << s.what;

    // With the pointer locked the mouse is the game's wherever it is.
    Input::of(scene).set_cursor_lock(CursorLock::locked);
    draw(scene);
    EXPECT_FALSE(ui_process_event(mouse(SDL_MOUSEBUTTONDOWN, k_w / 4)));
}

// The pause menu worked by a gamepad alone: Start opens it, the d-pad moves
// the focus, A presses, B steps back, and the A that pressed Resume does not
// jump as the game comes back.
TEST_F(WindowFixture, AGamepadWorksThePauseMenu) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    const SdlViewport view = sdl_viewport(window);
    input.set_screen_size(view.drawable.x, view.drawable.y);
    UiSystem& ui = UiSystem::of(scene);
    input.set_gamepad_connected(true);
    auto frame = [&] {
        scene.frame(0.02f);
        draw(scene);
    };
    // The menu button with that label has the pad's focus.
    auto focused = [](const char* label) {
        const ImGuiContext& g = *GImGui;
        return g.NavWindow && g.NavId == g.NavWindow->GetID(label);
    };
    // Down for two frames, then up for two: ImGui reads a press from one frame to the next.
    auto press = [&](GamepadButton b) {
        input.push_gamepad_button(b, true);
        frame();
        frame();
        input.push_gamepad_button(b, false);
        frame();
        frame();
    };
    frame();
    press(GamepadButton::start);
    ASSERT_TRUE(ui.paused());
    EXPECT_EQ(ui.page(), UiSystem::Page::pause);
    EXPECT_TRUE(focused("Resume")) << "the page's first button has the pad's focus";
    press(GamepadButton::dpad_right);  // at this size the page's buttons sit in rows: Resume, Settings / Quit
    EXPECT_TRUE(focused("Settings"));
    press(GamepadButton::a);
    EXPECT_EQ(ui.page(), UiSystem::Page::settings) << "A pressed the focused Settings";
    press(GamepadButton::b);
    EXPECT_EQ(ui.page(), UiSystem::Page::pause) << "B stepped back";
    EXPECT_TRUE(ui.paused());
    press(GamepadButton::dpad_left);
    ASSERT_TRUE(focused("Resume"));
    input.push_gamepad_button(GamepadButton::a, true);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(ui.paused()) << "A pressed Resume";
    EXPECT_FALSE(input.state().get_key(Key::space)) << "the A still held does not jump";
    input.push_gamepad_button(GamepadButton::a, false);
    frame();
    input.push_gamepad_button(GamepadButton::a, true);
    frame();
    EXPECT_TRUE(input.state().get_key_down(Key::space)) << "pressed again in the game, it jumps";
    input.push_gamepad_button(GamepadButton::a, false);
    frame();
    // B in the game crouches; it steps back only from a menu.
    input.push_gamepad_button(GamepadButton::b, true);
    frame();
    EXPECT_TRUE(input.state().get_key(Key::c));
    EXPECT_FALSE(ui.paused());
}

}  // namespace
