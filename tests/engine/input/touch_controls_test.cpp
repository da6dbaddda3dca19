// On-screen joysticks and buttons worked by fingers and by scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/input/input_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Pushes finger events into an InputSystem, steps the scene frame by frame and checks what
// joysticks, buttons, the wheel and the keys report. Pushed events take effect in scene.frame, so
// a test pushes first, then steps, then reads. TouchFixture supplies the screen and two pads;
// ButtonFixture adds a button whose bindings call a Counter by name. Finger positions are pixels
// with y pointing up, while controls are placed in fractions of the screen.
constexpr float k_dt = 0.02f;

// A bound target for buttons.
class Counter : public Component {
    WARREN_COMPONENT(Counter)
public:
    int presses = 0, releases = 0;
    void Pressed() { ++presses; }
    void Released() { ++releases; }
    void reflect(Reflector& r) override {
        // Bindings look an operation up by this string, so it must match the one ButtonFixture
        // puts in its bindings.
        r.operation("Pressed", this, &Counter::Pressed);
        r.operation("Released", this, &Counter::Released);
    }
};

// A 1000 x 500 screen with a move pad centred at (200, 200) px, radius 100 px,
// and a look pad centred at (800, 200) px.
struct TouchFixture : ::testing::Test {
    // The order of these members matters: each reference below is initialised from scene or ui, so
    // scene must be built first and ui before the pads.
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    GameObject& ui = scene.create_object("UI");
    Joystick& move = ui.add_component<Joystick>();
    Joystick& look = scene.create_object("Look", &ui).add_component<Joystick>();

    TouchFixture() {
        input.set_screen_size(1000, 500);
        // A centre is a fraction of the width and height, a radius a fraction of the height: 0.2 *
        // 1000 = 200 px across, 0.4 * 500 = 200 px up, and a radius of 0.2 * 500 = 100 px.
        move.center_x = 0.2f;
        move.center_y = 0.4f;
        move.radius = 0.2f;
        look.center_x = 0.8f;
        look.center_y = 0.4f;
        look.radius = 0.2f;
    }
    void finger(int64_t id, TouchPhase phase, float x, float y) { input.push_finger(id, phase, x, y); }
};

TEST_F(TouchFixture, JoystickValueFromWhereTheFingerIs) {
    struct Case {
        const char* what;
        Vector2 at;
        float dead_zone = 0;
        JoystickAxes axes = JoystickAxes::both;
        bool snap_x = false, snap_y = false;
        Vector2 want;
    };
    // One component of a unit vector at 45 degrees. The point (400, 400) is (2, 2) radii from the
    // centre and is cut to length 1, about (0.707, 0.707).
    const float d = std::sqrt(0.5f);
    // The value is the finger's offset from the centre over 100 px: (140, 120) gives (-0.6, -0.8).
    // With a dead zone of 0.2, 15 px reads 0 and 30 px still reads 0.3. With both axes snapping,
    // one that is small beside the other goes to 0, so (0.9, 0.2) becomes (1, 0) while (0.3, 0.4)
    // becomes (1, 1). With one axis in use the sign alone decides, so 0.1 becomes 1 even though y
    // is 0.9.
    const Case cases[] = {
        {"centre", {200, 200}, 0, JoystickAxes::both, false, false, {0, 0}},
        {"right edge", {300, 200}, 0, JoystickAxes::both, false, false, {1, 0}},
        {"half way up", {200, 250}, 0, JoystickAxes::both, false, false, {0, 0.5f}},
        {"left and down", {140, 120}, 0, JoystickAxes::both, false, false, {-0.6f, -0.8f}},
        {"past the edge is cut to length 1", {400, 400}, 0, JoystickAxes::both, false, false, {d, d}},
        {"inside the dead zone", {215, 200}, 0.2f, JoystickAxes::both, false, false, {0, 0}},
        {"just past the dead zone, not rescaled", {230, 200}, 0.2f, JoystickAxes::both, false, false, {0.3f, 0}},
        {"horizontal only", {230, 290}, 0, JoystickAxes::horizontal, false, false, {0.3f, 0}},
        {"vertical only", {300, 250}, 0, JoystickAxes::vertical, false, false, {0, 0.5f}},
        {"snap: near the x axis", {290, 220}, 0, JoystickAxes::both, true, true, {1, 0}},
        {"snap: diagonal", {230, 240}, 0, JoystickAxes::both, true, true, {1, 1}},
        {"snap: near straight down", {205, 150}, 0, JoystickAxes::both, true, true, {0, -1}},
        {"snap x only keeps y", {250, 260}, 0, JoystickAxes::both, true, false, {1, 0.6f}},
        {"snap on one axis takes the sign", {210, 290}, 0, JoystickAxes::horizontal, true, false, {1, 0}},
        {"snap inside the dead zone stays 0", {210, 200}, 0.2f, JoystickAxes::both, true, true, {0, 0}},
    };
    // Each case takes a new finger id, so it cannot carry on the touch of the case before.
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        move.dead_zone = c.dead_zone;
        move.axis_options = c.axes;
        move.snap_x = c.snap_x;
        move.snap_y = c.snap_y;
        // Every case begins at the centre and drags to the point.
        finger(++id, TouchPhase::began, 200, 200);
        scene.frame(k_dt);
        finger(id, TouchPhase::moved, c.at.x, c.at.y);
        scene.frame(k_dt);
        EXPECT_NEAR(move.horizontal(), c.want.x, 1e-5f);
        EXPECT_NEAR(move.vertical(), c.want.y, 1e-5f);
        EXPECT_TRUE(move.is_held());
        // A finger on one pad must leave the other at rest, even in the case that drags it past
        // its own pad's edge.
        EXPECT_EQ(look.direction(), Vector2(0, 0));
        finger(id, TouchPhase::ended, c.at.x, c.at.y);
        scene.frame(k_dt);
        EXPECT_EQ(move.direction(), Vector2(0, 0)) << "back to rest when the finger lifts";
        EXPECT_FALSE(move.is_held());
    }
}

// A pad takes a finger only in the frame it begins, then keeps it wherever it goes. Finger 1
// begins on neither pad, finger 2 owns the move pad even above the look pad, and finger 3 lands on
// a pad that is already held.
TEST_F(TouchFixture, AFingerOwnsTheJoystickItBeganOnUntilItLifts) {
    finger(1, TouchPhase::began, 500, 200);  // between the pads: neither
    scene.frame(k_dt);
    finger(1, TouchPhase::moved, 250, 200);  // sliding onto a pad does not take it
    scene.frame(k_dt);
    EXPECT_EQ(move.direction(), Vector2(0, 0));

    finger(2, TouchPhase::began, 250, 200);
    scene.frame(k_dt);
    EXPECT_FLOAT_EQ(move.horizontal(), 0.5f) << "a finger may begin off-centre";
    finger(2, TouchPhase::moved, 700, 200);  // over the look pad: still the move pad's
    finger(3, TouchPhase::began, 150, 200);  // a second finger on a held pad is ignored
    scene.frame(k_dt);
    // Finger 2 is 500 px right of the centre, 5 radii away, and is cut to 1.
    EXPECT_FLOAT_EQ(move.horizontal(), 1.0f);
    EXPECT_EQ(look.direction(), Vector2(0, 0));
    finger(2, TouchPhase::ended, 700, 200);
    scene.frame(k_dt);
    // The pad is free by now, so this move would show up if a pad picked up a finger that was
    // waiting on it.
    finger(3, TouchPhase::moved, 100, 200);
    scene.frame(k_dt);
    EXPECT_EQ(move.direction(), Vector2(0, 0)) << "finger 3 never owned it";
}

TEST_F(TouchFixture, TwoFingersOnTwoJoysticks) {
    finger(10, TouchPhase::began, 200, 200);
    finger(11, TouchPhase::began, 800, 200);
    scene.frame(k_dt);
    finger(10, TouchPhase::moved, 200, 300);
    finger(11, TouchPhase::moved, 750, 200);
    scene.frame(k_dt);
    EXPECT_EQ(move.direction(), Vector2(0, 1));
    EXPECT_FLOAT_EQ(look.horizontal(), -0.5f);
    EXPECT_FLOAT_EQ(look.vertical(), 0.0f);
    ASSERT_EQ(input.state().touches().size(), 2u);
    // The delta is the motion of this frame in pixels: 750 - 800 = -50.
    EXPECT_EQ(input.state().touch(11)->delta, Vector2(-50, 0));

    finger(10, TouchPhase::ended, 200, 300);
    scene.frame(k_dt);
    EXPECT_EQ(move.direction(), Vector2(0, 0));
    EXPECT_FLOAT_EQ(look.horizontal(), -0.5f) << "the other finger holds on";
    // Finger 11 had no event this frame. It stays in the list as stationary, which is what keeps
    // the look pad held.
    EXPECT_EQ(input.state().touch(11)->phase, TouchPhase::stationary);

    // A disabled pad lets go, and does not get the old finger back.
    look.set_enabled(false);
    scene.frame(k_dt);
    EXPECT_EQ(look.direction(), Vector2(0, 0));
    // Finger 11 is still down when the pad comes back, but only a finger that begins can take a
    // pad. The move to 700 px must therefore read 0 and not -1.
    look.set_enabled(true);
    finger(11, TouchPhase::moved, 700, 200);
    scene.frame(k_dt);
    EXPECT_EQ(look.direction(), Vector2(0, 0));
}

// The end is put off by a frame so that a touch shorter than a frame is still seen: finger 5 is
// listed as began, then as ended, and is gone in the third frame. The pad reads 30 / 100 = 0.3 for
// that first frame only.
TEST_F(TouchFixture, ATapBetweenFramesBeginsOneFrameAndEndsTheNext) {
    finger(5, TouchPhase::began, 230, 200);
    finger(5, TouchPhase::ended, 230, 200);
    scene.frame(k_dt);
    ASSERT_EQ(input.state().touches().size(), 1u);
    EXPECT_EQ(input.state().touches()[0].phase, TouchPhase::began);
    EXPECT_FLOAT_EQ(move.horizontal(), 0.3f);
    scene.frame(k_dt);
    ASSERT_EQ(input.state().touches().size(), 1u);
    EXPECT_EQ(input.state().touches()[0].phase, TouchPhase::ended);
    EXPECT_EQ(move.direction(), Vector2(0, 0));
    scene.frame(k_dt);
    EXPECT_TRUE(input.state().touches().empty());
}

// Two fingers that no control owns pinch the wheel: 20 notches per screen
// height (500 px here, so 25 px a notch), + as they spread.
TEST_F(TouchFixture, TwoFreeFingersPinchingTurnTheWheel) {
    struct Finger { int64_t id; Vector2 from, to; };
    struct Case {
        const char* what;
        std::vector<Finger> fingers;  // land in one frame, move in the next
        float device_wheel;           // notches the device turns in the moving frame
        float notches;                // wheel y of the moving frame
    };
    // Notches are the change in the distance between the two fingers over 25 px: from 100 to 150
    // px apart is +2, from 100 to 75 px is -1. Moving both the same way keeps the distance and
    // gives 0. A finger that began on a pad belongs to the pad, so the cases with one leave fewer
    // than two free fingers.
    const Case cases[] = {
        {"spreading by 50 px", {{1, {450, 400}, {425, 400}}, {2, {550, 400}, {575, 400}}}, 0, 2},
        {"closing by 25 px", {{1, {400, 300}, {400, 310}}, {2, {400, 400}, {400, 385}}}, 0, -1},
        {"only one finger moves", {{1, {500, 300}, {500, 300}}, {2, {500, 400}, {500, 450}}}, 0, 2},
        {"added to the device's wheel", {{1, {450, 400}, {425, 400}}, {2, {550, 400}, {575, 400}}}, 1, 3},
        {"sideways, the same distance", {{1, {500, 300}, {520, 300}}, {2, {500, 400}, {520, 400}}}, 0, 0},
        {"one finger on a pad is no pinch", {{1, {200, 200}, {150, 200}}, {2, {500, 400}, {600, 400}}}, 0, 0},
        {"both on the pads is no pinch", {{1, {200, 200}, {150, 200}}, {2, {800, 200}, {850, 200}}}, 0, 0},
        {"three free fingers are no pinch",
         {{1, {450, 400}, {400, 400}}, {2, {550, 400}, {600, 400}}, {3, {500, 450}, {500, 450}}}, 0, 0},
    };
    // Ids run 11 to 13 in the first case, 21 to 23 in the next and so on, so no two cases share a
    // finger.
    int64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        base += 10;
        for (const Finger& f : c.fingers) finger(base + f.id, TouchPhase::began, f.from.x, f.from.y);
        scene.frame(k_dt);
        // The frame in which a pair lands only sets the distance that later frames are measured
        // from.
        EXPECT_EQ(input.state().mouse_scroll_delta().y, 0.0f) << "landing turns nothing";
        for (const Finger& f : c.fingers) finger(base + f.id, TouchPhase::moved, f.to.x, f.to.y);
        if (c.device_wheel != 0) input.push_wheel(0, c.device_wheel);
        scene.frame(k_dt);
        EXPECT_NEAR(input.state().mouse_scroll_delta().y, c.notches, 1e-4f);
        // The named axis must show the same notches, so code that reads either one sees the pinch.
        EXPECT_NEAR(input.state().get_axis("Mouse ScrollWheel"), c.notches, 1e-4f);
        scene.frame(k_dt);
        EXPECT_EQ(input.state().mouse_scroll_delta().y, 0.0f) << "fingers standing still turn nothing";
        for (const Finger& f : c.fingers) finger(base + f.id, TouchPhase::ended, f.to.x, f.to.y);
        // Two frames: the first lists the fingers as ended, the second drops them.
        scene.frame(k_dt);
        scene.frame(k_dt);
        EXPECT_TRUE(input.state().touches().empty());
    }

    // A new pair only takes its starting distance: one finger lifts, another
    // lands far away, and nothing turns.
    finger(1, TouchPhase::began, 450, 400);
    finger(2, TouchPhase::began, 550, 400);
    scene.frame(k_dt);
    finger(2, TouchPhase::ended, 550, 400);
    scene.frame(k_dt);
    // Finger 1 now pairs with finger 3, 500 px away, where finger 2 was 100 px away. Taken as a
    // spread, that would be 400 / 25 = 16 notches in one frame.
    finger(3, TouchPhase::began, 950, 400);
    scene.frame(k_dt);
    EXPECT_EQ(input.state().mouse_scroll_delta().y, 0.0f);
    // From 500 to 525 px apart is 25 px, one notch.
    finger(3, TouchPhase::moved, 975, 400);
    scene.frame(k_dt);
    EXPECT_NEAR(input.state().mouse_scroll_delta().y, 1.0f, 1e-4f) << "the new pair pinches from there";
}

// Adds a target with a Counter and a button that calls it. The base fixture is built first, so
// scene and ui exist when these references are made from them.
struct ButtonFixture : TouchFixture {
    GameObject& target = scene.create_object("Manager");
    Counter& counter = target.add_component<Counter>();
    TouchButton& fire = scene.create_object("Fire", &ui).add_component<TouchButton>();

    ButtonFixture() {
        fire.left = 0.5f;  // x 500..600 px, y 50..150 px
        fire.bottom = 0.1f;
        fire.width = 0.1f;
        fire.height = 0.2f;
        // The empty braces are the argument list, since Pressed and Released take none.
        fire.on_press.push_back(Binding{Ref<GameObject>(target), "Counter", "Pressed", {}});
        fire.on_release.push_back(Binding{Ref<GameObject>(target), "Counter", "Released", {}});
    }
};

// The bindings follow the button and not its fingers: the press runs when the first finger lands,
// the release when the last one lifts. While finger 2 joins and finger 1 leaves, both counts stay
// where they are.
TEST_F(ButtonFixture, AFingerPressCallsTheBindingsOnceEach) {
    finger(1, TouchPhase::began, 550, 100);
    scene.frame(k_dt);
    EXPECT_TRUE(fire.pressed());
    EXPECT_TRUE(fire.went_down());
    EXPECT_EQ(counter.presses, 1);
    finger(2, TouchPhase::began, 510, 60);  // a second finger on the same button
    finger(1, TouchPhase::moved, 900, 400);  // sliding off does not let go
    scene.frame(k_dt);
    finger(1, TouchPhase::ended, 900, 400);
    scene.frame(k_dt);
    EXPECT_TRUE(fire.pressed()) << "finger 2 still holds it";
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(counter.releases, 0);
    finger(2, TouchPhase::ended, 510, 60);
    scene.frame(k_dt);
    EXPECT_FALSE(fire.pressed());
    EXPECT_TRUE(fire.went_up());
    EXPECT_EQ(counter.releases, 1);

    finger(3, TouchPhase::began, 450, 100);  // outside the rectangle
    scene.frame(k_dt);
    EXPECT_FALSE(fire.pressed());

    // A tap between two frames: down one frame, up the next.
    finger(4, TouchPhase::began, 590, 140);
    finger(4, TouchPhase::ended, 590, 140);
    scene.frame(k_dt);
    EXPECT_TRUE(fire.went_down());
    EXPECT_EQ(counter.presses, 2);
    scene.frame(k_dt);
    EXPECT_TRUE(fire.went_up());
    EXPECT_EQ(counter.releases, 2);
}

TEST_F(ButtonFixture, ABindingToAMissingTargetSaysSoAndOthersStillRun) {
    GameObject& gone = scene.create_object("Gone");
    // The binding with the lost target goes in front, so the good one behind it runs only if the
    // failure does not end the list.
    fire.on_press.insert(fire.on_press.begin(), Binding{Ref<GameObject>(gone), "Counter", "Pressed", {}});
    scene.destroy(gone);
    // Stepping once before the press makes sure the target is gone by the time the finger lands.
    scene.frame(k_dt);
    LogCapture log;
    finger(1, TouchPhase::began, 550, 100);
    scene.frame(k_dt);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_TRUE(log.contains("its target is gone")) << log.text();
}

TEST_F(ButtonFixture, ScriptWorksJoysticksAndButtonsByPath) {
    // Snapping is on for the move pad only, so its scripted (0.9, 0.1) must come out as (1, 0)
    // while the look pad keeps (0.3, -0.2).
    move.snap_x = move.snap_y = true;
    ScriptedInput script;
    std::string error;
    // A control is named by the path of its object; /UI is the object that holds the move pad.
    // Values stay until a later step changes them, except that "press" lasts one frame where
    // "hold" lasts until "release". Finger positions in a script are fractions of the screen, so
    // [0.8, 0.5] is (800, 250) px.
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [
        {"frame": 0, "joystick": {"/UI/Look": [0.3, -0.2], "/UI": [0.9, 0.1]}, "button": {"/UI/Fire": "press"}},
        {"frame": 2, "button": {"/UI/Fire": "hold"}},
        {"frame": 4, "button": {"/UI/Fire": "release"}, "joystick": {"/UI/Look": null}},
        {"frame": 5, "fingers": [{"id": 7, "phase": "began", "at": [0.8, 0.5]}]},
        {"frame": 6, "fingers": [{"id": 7, "phase": "moved", "at": [0.85, 0.4]}]},
        {"frame": 7, "fingers": [{"id": 7, "phase": "ended"}]}
    ]})", "touch.json", script, &error)) << error;
    // The next frame stepped is the script's frame 0, so row i of the table below is frame i.
    input.set_script(script);

    struct Want { bool pressed; int presses, releases; Vector2 look, move; };
    // Presses rise in frames 0 and 2, releases in frames 1 and 4. In frame 6 the finger is at
    // (850, 200) px, 50 px right of the look pad's centre, hence (0.5, 0). No step hands the move
    // pad back, so it keeps (1, 0) to the end.
    const Want want[] = {
        {true, 1, 0, {0.3f, -0.2f}, {1, 0}},  // scripted values go through the pad's snapping
        {false, 1, 1, {0.3f, -0.2f}, {1, 0}},  // held until changed
        {true, 2, 1, {0.3f, -0.2f}, {1, 0}},
        {true, 2, 1, {0.3f, -0.2f}, {1, 0}},
        {false, 2, 2, {0, 0}, {1, 0}},         // null hands the pad back to fingers
        {false, 2, 2, {0, 0.5f}, {1, 0}},      // finger at (800, 250) px on the look pad
        {false, 2, 2, {0.5f, 0}, {1, 0}},
        {false, 2, 2, {0, 0}, {1, 0}},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        scene.frame(k_dt);
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(fire.pressed(), want[i].pressed);
        EXPECT_EQ(counter.presses, want[i].presses);
        EXPECT_EQ(counter.releases, want[i].releases);
        EXPECT_NEAR(look.horizontal(), want[i].look.x, 1e-5f);
        EXPECT_NEAR(look.vertical(), want[i].look.y, 1e-5f);
        EXPECT_EQ(move.direction(), want[i].move);
    }
}

// A button holds its key while down, in the frame it goes down, together
// with the devices' keys: what reads "Fire1" or R fires and reloads by touch.
TEST_F(ButtonFixture, AButtonHoldsItsKeyWithTheDevicesKeys) {
    // Fire1 gets two holders in this test, this button and the mouse, while R has only the reload
    // button.
    fire.key = "Fire1";
    TouchButton& reload = scene.create_object("Reload", &ui).add_component<TouchButton>();
    reload.left = 0.7f;  // x 700..800 px, y 50..150 px
    reload.bottom = 0.1f;
    reload.width = 0.1f;
    reload.height = 0.2f;
    reload.key = "R";
    const InputState& in = input.state();

    finger(1, TouchPhase::began, 550, 100);
    scene.frame(k_dt);
    EXPECT_TRUE(in.get_button("Fire1"));
    EXPECT_TRUE(in.get_button_down("Fire1")) << "down in the frame the finger lands";
    EXPECT_TRUE(in.get_mouse_button(0)) << "Fire1 is the left mouse button";
    EXPECT_FALSE(in.get_key(Key::r));
    finger(2, TouchPhase::began, 750, 100);  // a second finger on the second button
    // A key with several holders goes down with the first and up with the last, so this second
    // holder must not give another down event.
    input.push_mouse_button(0, true);         // and the mouse's own button too
    scene.frame(k_dt);
    EXPECT_TRUE(in.get_key_down(Key::r));
    EXPECT_FALSE(in.get_button_down("Fire1")) << "held by both, it went down only once";
    finger(1, TouchPhase::ended, 550, 100);
    scene.frame(k_dt);
    EXPECT_TRUE(in.get_button("Fire1")) << "the mouse still holds it";
    input.push_mouse_button(0, false);
    scene.frame(k_dt);
    EXPECT_TRUE(in.get_button_up("Fire1"));
    EXPECT_TRUE(in.get_key(Key::r));
    // Finger 2 is still on the button here, so only the disabling can release R.
    reload.set_enabled(false);
    scene.frame(k_dt);
    EXPECT_TRUE(in.get_key_up(Key::r)) << "a disabled button lets go of its key";
}

// One thumb fires and turns: the finger that pressed a looking button drags
// "Mouse X" / "Mouse Y" (at 50 frames a second as a mouse's pixels), and a
// second finger on it, or a button that does not look, turns nothing.
TEST_F(ButtonFixture, AButtonMadeToLookTurnsTheViewWithTheFingerThatPressedIt) {
    fire.key = "Fire1";
    const InputState& in = input.state();
    // Both passes make the same moves, so a difference between them comes from the look flag
    // alone.
    for (bool looks : {true, false}) {
        SCOPED_TRACE(looks ? "looks" : "does not look");
        fire.look = looks;
        fire.look_sensitivity = 2;
        finger(1, TouchPhase::began, 550, 100);
        scene.frame(k_dt);
        EXPECT_EQ(in.get_axis("Mouse X"), 0) << "a finger's first frame has no motion";
        finger(2, TouchPhase::began, 520, 80);
        finger(1, TouchPhase::moved, 580, 110);
        scene.frame(k_dt);
        EXPECT_TRUE(in.get_button("Fire1")) << "it fires while it turns";
        // Finger 1 moved 30 px right and 10 px up. A pixel counts 0.1 and the sensitivity is 2,
        // giving 6 and 2. Finger 2 lands on the button in the same frame and adds nothing.
        EXPECT_NEAR(in.get_axis("Mouse X"), looks ? 30 * 0.1f * 2 : 0, 1e-5f);
        EXPECT_NEAR(in.get_axis("Mouse Y"), looks ? 10 * 0.1f * 2 : 0, 1e-5f);
        finger(2, TouchPhase::moved, 700, 300);  // the second finger
        scene.frame(k_dt);
        // Finger 2 went 180 px to the right, but finger 1, which pressed the button, stood still.
        EXPECT_EQ(in.get_axis("Mouse X"), 0);
        finger(1, TouchPhase::ended, 580, 110);
        finger(2, TouchPhase::ended, 700, 300);
        scene.frame(k_dt);
        // The second frame clears the ended fingers, so ids 1 and 2 can begin afresh in the next
        // pass.
        scene.frame(k_dt);
    }
}

// A pad holds the movement keys past its threshold and the rim key pushed
// to its rim straight ahead.
TEST_F(TouchFixture, AJoystickHoldsTheKeysOfItsDirection) {
    move.up_key = "W";
    move.down_key = "S";
    move.left_key = "A";
    move.right_key = "D";
    move.rim_key = "LeftShift";
    struct Case {
        const char* what;
        Vector2 at;  // finger in pixels; the pad is centred at (200, 200), radius 100
        std::vector<Key> held;
    };
    // In radii, 0.4 ahead holds nothing and 0.6 holds W, so the threshold lies between them.
    // (0.38, 0.9) has length 0.98 and is mostly ahead: W and the rim key, but no D. (0.68, 0.68)
    // is almost as long at 0.96, yet at 45 degrees it holds W and D without the rim key. Straight
    // back, even the full rim gives S alone.
    const Case cases[] = {
        {"at rest", {200, 200}, {}},
        {"a little ahead", {200, 240}, {}},
        {"half ahead", {200, 260}, {Key::w}},
        {"ahead to the rim", {200, 300}, {Key::w, Key::left_shift}},
        {"the rim ahead and a little right", {238, 290}, {Key::w, Key::left_shift}},
        {"the rim at 45 degrees", {268, 268}, {Key::w, Key::d}},
        {"back to the rim", {200, 100}, {Key::s}},
        {"left", {120, 200}, {Key::a}},
    };
    // Every case checks all five keys, so a key held too many fails just like a missing one.
    const Key all[] = {Key::w, Key::a, Key::s, Key::d, Key::left_shift};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The finger lands on the point itself with no drag, so the keys must already be held in
        // the frame it begins.
        finger(1, TouchPhase::began, c.at.x, c.at.y);
        scene.frame(k_dt);
        for (Key k : all) {
            const bool want = std::find(c.held.begin(), c.held.end(), k) != c.held.end();
            EXPECT_EQ(input.state().get_key(k), want) << key_name(k);
        }
        finger(1, TouchPhase::ended, c.at.x, c.at.y);
        scene.frame(k_dt);
        for (Key k : all) EXPECT_FALSE(input.state().get_key(k)) << key_name(k) << " after the finger lifts";
    }
    // A name that is neither a key nor a button is said at load and holds nothing.
    move.up_key = "Forward";
    std::vector<std::string> warnings;
    move.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("up_key \"Forward\" is neither a key nor a named button"), std::string::npos) << warnings[0];
}

TEST_F(TouchFixture, TheControlOnTopGetsTheFingerAndBadPlacementIsReported) {
    // This pad shares the move pad's centre and is created after it, so a finger at (220, 200)
    // lies on both and the later pad must win.
    Joystick& top = scene.create_object("Top", &ui).add_component<Joystick>();
    top.center_x = 0.2f;
    top.center_y = 0.4f;
    top.radius = 0.1f;
    finger(1, TouchPhase::began, 220, 200);
    scene.frame(k_dt);
    // 20 px over this pad's 50 px radius is 0.4; the move pad would have read 0.2.
    EXPECT_FLOAT_EQ(top.horizontal(), 0.4f);
    EXPECT_EQ(move.direction(), Vector2(0, 0));

    top.radius = NAN;
    top.dead_zone = 1;
    top.center_x = 1.5f;
    std::vector<std::string> warnings;
    // Both calls add to the same list, so the count and the order checked below are those of the
    // two together. The messages come as center_x, radius, dead_zone, not in the order the fields
    // were set above.
    field_rule_warnings(top, warnings);
    top.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Joystick.center_x: is 1.5; expected 0 to 1 (it is off the screen)");
    EXPECT_EQ(warnings[1], "Joystick.radius: expected a number, got nan");
    EXPECT_EQ(warnings[2], "Joystick.dead_zone: is 1; expected at least 0 and below 1 (it is kept)");
    // x = 1500 is the pad's new centre, 1.5 * 1000, so the finger is at distance 0 from it and
    // meets the NaN radius.
    finger(2, TouchPhase::began, 1500, 200);
    scene.frame(k_dt);  // no finger reaches a pad without a size, and nothing breaks

    TouchButton& flat = ui.add_component<TouchButton>();
    flat.height = 0;
    // The list still holds the three messages about the pad and must be emptied for the count of 1
    // to mean this button.
    warnings.clear();
    flat.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("width and height above 0"), std::string::npos);
}

TEST(InputComponents, AreRegisteredByName) {
    // The registry starts out new, so the names looked up below come from
    // register_input_components.
    ComponentRegistry registry;
    register_input_components(registry);
    ASSERT_NE(registry.find("Joystick"), nullptr);
    ASSERT_NE(registry.find("TouchButton"), nullptr);
    // hooks is a set of bits and this checks the update bit alone. The ASSERT above stops the test
    // before a null result could be dereferenced here.
    EXPECT_TRUE(registry.find("TouchButton")->hooks & hook_update);
}

}  // namespace
