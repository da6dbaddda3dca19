// A game controller through SDL into the input state: a virtual pad (SDL's
// own, no device and no display needed) plugged in, worked, pulled out and
// plugged in again while the scene runs.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/scene/scene.h"
#include "engine/ui/sdl_input.h"

using namespace warren;

namespace {

constexpr float k_dt = 0.02f;

struct VirtualPads : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    InputState& state = input.state();
    std::vector<SDL_Joystick*> handles;  // the test's own, to set the virtual pads' values

    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(start_sdl_gamepads()) << SDL_GetError();
    }
    void TearDown() override {
        for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
        for (int i = SDL_NumJoysticks(); i-- > 0;)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        stop_sdl_gamepads();
    }
    // A standard pad: every controller button and axis. Returns the test's handle.
    SDL_Joystick* plug_in(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = type;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        EXPECT_NE(j, nullptr) << SDL_GetError();
        if (j) handles.push_back(j);
        return j;
    }
    void pull_out(SDL_Joystick* j) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // SDL's events since the last frame, as the window's loop feeds them, then the frame.
    void frame() {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) feed_sdl_event(input, e, SdlViewport{});
        scene.frame(k_dt);
    }
    static void button(SDL_Joystick* j, SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(j, b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    static void axis(SDL_Joystick* j, SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(j, a, v); }
};

TEST_F(VirtualPads, APadPluggedInPlaysAndOnePulledOutLetsGo) {
    LogCapture log;
    frame();
    EXPECT_FALSE(input.gamepad_connected());
    // A joystick SDL knows no controller layout for is said once and left alone.
    SDL_Joystick* wheel = plug_in("Test wheel", SDL_JOYSTICK_TYPE_WHEEL);
    ASSERT_NE(wheel, nullptr);
    frame();
    EXPECT_FALSE(input.gamepad_connected());
    EXPECT_TRUE(log.contains("joystick \"Test wheel\" has no game controller mapping")) << log.text();
    SDL_Joystick* pad = plug_in("Test pad");
    ASSERT_NE(pad, nullptr);
    frame();
    ASSERT_TRUE(input.gamepad_connected()) << log.text();
    EXPECT_TRUE(log.contains("game controller \"Test pad\" connected")) << log.text();

    // SDL's stick up is negative: the game's is +y. A jumps, the right
    // trigger fires, the right stick looks.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    frame();
    EXPECT_TRUE(state.get_key(Key::w));
    EXPECT_TRUE(state.get_key(Key::left_shift)) << "fully forward runs";
    EXPECT_TRUE(state.get_button("Fire1"));
    EXPECT_TRUE(state.get_button_down("Jump"));
    EXPECT_NEAR(state.get_axis("Mouse X"), k_gamepad_look_axis, 1e-3f);
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    button(pad, SDL_CONTROLLER_BUTTON_START, true);
    frame();
    EXPECT_TRUE(state.get_key_down(Key::escape));
    EXPECT_FALSE(state.get_key(Key::space));

    // A second pad waits while the first plays, and takes over, as it is
    // held, when the first is pulled out.
    SDL_Joystick* second = plug_in("Second pad");
    ASSERT_NE(second, nullptr);
    button(second, SDL_CONTROLLER_BUTTON_B, true);
    frame();
    EXPECT_FALSE(state.get_key(Key::c)) << "only the first pad plays";
    pull_out(pad);
    frame();
    EXPECT_TRUE(input.gamepad_connected());
    EXPECT_FALSE(state.get_key(Key::w)) << "what the first held is let go";
    EXPECT_FALSE(state.get_button("Fire1"));
    EXPECT_TRUE(state.get_key(Key::c)) << "the second plays, from what it holds";
    EXPECT_TRUE(log.contains("game controller \"Test pad\" disconnected")) << log.text();

    pull_out(second);
    frame();
    EXPECT_FALSE(input.gamepad_connected());
    EXPECT_FALSE(state.any_key());

    // Plugged in again while playing: picked up again.
    SDL_Joystick* again = plug_in("Test pad");
    ASSERT_NE(again, nullptr);
    button(again, SDL_CONTROLLER_BUTTON_Y, true);
    frame();
    frame();
    EXPECT_TRUE(input.gamepad_connected());
    EXPECT_TRUE(state.get_key(Key::e));
}

TEST(SdlPadMapping, EveryButtonAndAxisOfAStandardPadHasItsPlace) {
    struct Button { int sdl; GamepadButton pad; };
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, GamepadButton::a},         {SDL_CONTROLLER_BUTTON_B, GamepadButton::b},
        {SDL_CONTROLLER_BUTTON_X, GamepadButton::x},         {SDL_CONTROLLER_BUTTON_Y, GamepadButton::y},
        {SDL_CONTROLLER_BUTTON_START, GamepadButton::start}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::left_shoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::right_shoulder},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::left_stick},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::dpad_up}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::dpad_right},
    };
    for (const Button& b : buttons) {
        GamepadButton out{};
        EXPECT_TRUE(gamepad_button_from_sdl(b.sdl, out)) << b.sdl;
        EXPECT_EQ(out, b.pad) << gamepad_button_name(b.pad);
    }
    GamepadButton unused{};
    EXPECT_FALSE(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_PADDLE1, unused)) << "the back paddles are not used";
    EXPECT_FALSE(gamepad_button_from_sdl(-1, unused));
    GamepadAxis a{};
    EXPECT_TRUE(gamepad_axis_from_sdl(SDL_CONTROLLER_AXIS_TRIGGERLEFT, a));
    EXPECT_EQ(a, GamepadAxis::left_trigger);
    EXPECT_FALSE(gamepad_axis_from_sdl(SDL_CONTROLLER_AXIS_MAX, a));
}

// The frame's buzz rumbles the pad that plays, both motors; with no pad
// there is nothing to rumble.
TEST_F(VirtualPads, TheBuzzRumblesThePadThatPlays) {
    EXPECT_FALSE(rumble_sdl_gamepad(0.03f)) << "no pad";
    struct Motors {
        int calls = 0;
        Uint16 low = 0, high = 0;
    } motors;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test pad with motors";
    d.userdata = &motors;
    d.Rumble = [](void* user, Uint16 low, Uint16 high) {
        auto* m = static_cast<Motors*>(user);
        ++m->calls;
        m->low = low;
        m->high = high;
        return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    frame();
    ASSERT_TRUE(input.gamepad_connected());
    EXPECT_TRUE(rumble_sdl_gamepad(0.03f));
    EXPECT_EQ(motors.calls, 1);
    EXPECT_GT(motors.low, 0);
    EXPECT_GT(motors.high, motors.low);
}

}  // namespace
