// SDL device events into the input state: the window's units and pixels,
// the flipped y, the mouse as a finger, and nothing stuck after a focus loss.

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

#include "engine/input/input_system.h"
#include "engine/scene/scene.h"
#include "engine/ui/sdl_input.h"

using namespace warren;

namespace {

// A window of 800 x 600 units drawn at 1600 x 1200 pixels (two pixels a unit).
const SdlViewport k_view{{800, 600}, {1600, 1200}};

// Only the scancode is set and the keysym's sym stays zero, so a case passes only if the key is
// read from its physical place.
SDL_Event key(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// x and y are in window units with y counted down from the top, as SDL reports them. A which of
// SDL_TOUCH_MOUSEID marks a mouse event that SDL made up from a touch.
SDL_Event button(Uint32 type, Uint8 b, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
// state is the mask of buttons held during the motion, so SDL_BUTTON_LMASK makes it a drag and 0 a
// plain move.
SDL_Event motion(int x, int y, int dx, int dy, Uint32 state, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.state = state;
    e.motion.which = which;
    return e;
}
// The whole-number field loses fractions: 0.5 is cast to 0 there and survives only in preciseY. In
// the wheel case below, a flipped 1 counts as -1 and the plain 0.5 is added, which gives -0.5.
SDL_Event wheel(float y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseY = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}
// SDL gives finger positions as fractions of the window from 0 to 1, with y counted down from the
// top.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// Each case gets its own scene, feeds all its events before a single frame, and then looks at the
// state that frame produced.
TEST(SdlInputTest, EventsBecomeTheFramesInputState) {
    struct Case {
        const char* what;
        CursorLock lock;
        std::vector<SDL_Event> events;
        std::function<void(const InputState&)> check;
    };
    const Case cases[] = {
        {"keys by their place on the keyboard", CursorLock::none,
         {key(SDL_KEYDOWN, SDL_SCANCODE_W), key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), key(SDL_KEYDOWN, SDL_SCANCODE_F3)},
         [](const InputState& s) {
             EXPECT_TRUE(s.get_key_down(Key::w));
             EXPECT_TRUE(s.get_key(Key::left_shift));
             EXPECT_TRUE(s.get_key(Key::f3));
         }},
        {"an auto-repeat is not a press", CursorLock::none, {key(SDL_KEYDOWN, SDL_SCANCODE_E, true)},
         [](const InputState& s) { EXPECT_FALSE(s.get_key(Key::e)); }},
        {"the left button is Mouse0 and a finger at the pointer, in pixels from the bottom-left", CursorLock::none,
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50)},
         [](const InputState& s) {
             EXPECT_TRUE(s.get_mouse_button(0));
             // Two pixels a unit make x 100 * 2 = 200. The y of 50 is 100 pixels below the top, so
             // 1200 - 100 = 1100 from the bottom.
             EXPECT_EQ(s.mouse_position(), Vector2(200, 1100));
             ASSERT_EQ(s.touches().size(), 1u);
             EXPECT_EQ(s.touches()[0].id, k_mouse_finger_id);
             EXPECT_EQ(s.touches()[0].position, Vector2(200, 1100));
         }},
        {"while the pointer is locked the mouse is no finger", CursorLock::locked,
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50), motion(120, 50, 20, 0, SDL_BUTTON_LMASK)},
         [](const InputState& s) {
             // The press still counts as a button for the game; only the finger is held back by
             // the lock.
             EXPECT_TRUE(s.get_button("Fire1"));
             EXPECT_TRUE(s.touches().empty());
         }},
        {"the right and side buttons", CursorLock::none,
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 1, 1)},
         [](const InputState& s) {
             EXPECT_TRUE(s.get_button("Fire2"));
             // SDL numbers X2 as 5 while the state counts buttons from 0, so it is found at index
             // 4.
             EXPECT_TRUE(s.get_mouse_button(4));
             EXPECT_TRUE(s.touches().empty());
         }},
        {"mouse events made up from a finger are left out", CursorLock::none,
         {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50, SDL_TOUCH_MOUSEID),
          motion(110, 50, 10, 0, SDL_BUTTON_LMASK, SDL_TOUCH_MOUSEID)},
         [](const InputState& s) {
             // The real finger arrives through its own events, so counting these as well would
             // report one touch twice.
             EXPECT_FALSE(s.get_mouse_button(0));
             EXPECT_TRUE(s.touches().empty());
             EXPECT_EQ(s.mouse_delta(), Vector2(0, 0));
         }},
        {"motion in window units, up is +y, also while locked", CursorLock::locked, {motion(400, 300, 3, 4, 0)},
         [](const InputState& s) {
             // Deltas are not scaled to pixels: 3 stays 3 although a unit is two pixels wide.
             // SDL's 4 downwards becomes -4.
             EXPECT_EQ(s.mouse_delta(), Vector2(3, -4));
             // The axis is a tenth of the delta, 3 * 0.1.
             EXPECT_FLOAT_EQ(s.get_axis("Mouse X"), 0.3f);
         }},
        {"a flipped wheel turns back", CursorLock::none, {wheel(1, true), wheel(0.5f, false)},
         [](const InputState& s) { EXPECT_FLOAT_EQ(s.mouse_scroll_delta().y, -0.5f); }},
        {"fingers in pixels from the bottom-left", CursorLock::none, {finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f)},
         [](const InputState& s) {
             // The assertion leaves the check here when there is no such touch, before the next
             // line would dereference null.
             ASSERT_NE(s.touch(7), nullptr);
             // x is 0.25 * 1600 = 400; y is 0.25 * 1200 = 300 from the top, so 1200 - 300 = 900
             // from the bottom.
             EXPECT_EQ(s.touch(7)->position, Vector2(400, 900));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        InputSystem& input = scene.service<InputSystem>();
        // The lock has to be set before the events go in, because the same left press makes a
        // finger when the pointer is free and none when it is locked.
        input.state().set_cursor_lock(c.lock);
        // True is expected even for events that change nothing, such as the auto-repeat and the
        // mouse events made from a finger.
        for (const SDL_Event& e : c.events) EXPECT_TRUE(feed_sdl_event(input, e, k_view));
        scene.frame(0.02f);
        c.check(input.state());
    }
}

TEST(SdlInputTest, ResizingSetsTheScreenAndLosingTheFocusLetsGo) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    // The event made here carries no size of its own, so the expected 1600 x 1200 can only come
    // from the viewport, in pixels and not units.
    feed_sdl_event(input, window_event(SDL_WINDOWEVENT_SIZE_CHANGED), k_view);
    EXPECT_EQ(input.state().screen_size(), Vector2(1600, 1200));

    feed_sdl_event(input, key(SDL_KEYDOWN, SDL_SCANCODE_W), k_view);
    feed_sdl_event(input, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), k_view);
    // This frame makes W and the left button properly held, so the focus loss meets both held
    // input and input that is still queued.
    scene.frame(0.02f);
    feed_sdl_event(input, motion(20, 10, 10, 0, SDL_BUTTON_LMASK), k_view);
    feed_sdl_event(input, key(SDL_KEYDOWN, SDL_SCANCODE_D), k_view);  // waits for the next frame
    feed_sdl_event(input, window_event(SDL_WINDOWEVENT_FOCUS_LOST), k_view);
    scene.frame(0.02f);
    // A second frame shows that nothing queued before the focus loss turns up late.
    scene.frame(0.02f);
    const InputState& s = input.state();
    EXPECT_FALSE(s.get_key(Key::w));
    EXPECT_FALSE(s.get_key(Key::d));
    EXPECT_FALSE(s.get_mouse_button(0));
    EXPECT_TRUE(s.touches().empty());
    // A window event that the input has no use for is reported as not handled.
    EXPECT_FALSE(feed_sdl_event(input, window_event(SDL_WINDOWEVENT_MOVED), k_view));
}

// A press made while the pointer was locked stays a plain button press after
// the pointer is freed: dragging on does not start a finger.
TEST(SdlInputTest, APressFromWhileLockedNeverBecomesAFinger) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    input.state().set_cursor_lock(CursorLock::locked);
    feed_sdl_event(input, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10), k_view);
    scene.frame(0.02f);
    input.state().set_cursor_lock(CursorLock::none);
    // The mask says the left button is down while the pointer is free, which by itself must not be
    // enough to start a finger.
    feed_sdl_event(input, motion(40, 10, 30, 0, SDL_BUTTON_LMASK), k_view);
    scene.frame(0.02f);
    EXPECT_TRUE(input.state().touches().empty());
    EXPECT_TRUE(input.state().get_mouse_button(0));

    // Let go and press again with the pointer free: now it is a finger, and it drags.
    feed_sdl_event(input, button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 10), k_view);
    // A frame of its own for the release, so that the next press is a new one and not part of the
    // old.
    scene.frame(0.02f);
    feed_sdl_event(input, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 40, 10), k_view);
    scene.frame(0.02f);
    feed_sdl_event(input, motion(60, 10, 20, 0, SDL_BUTTON_LMASK), k_view);
    scene.frame(0.02f);
    ASSERT_NE(input.state().touch(k_mouse_finger_id), nullptr);
    // 60 * 2 = 120 across, and 1200 - 10 * 2 = 1180 up.
    EXPECT_EQ(input.state().touch(k_mouse_finger_id)->position, Vector2(120, 1180));
    // The finger began in the frame before, so this frame's drag shows as moved and not as a new
    // touch.
    EXPECT_EQ(input.state().touch(k_mouse_finger_id)->phase, TouchPhase::moved);
}

}  // namespace
