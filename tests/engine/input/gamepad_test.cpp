// A gamepad through the input system: its buttons, triggers and sticks as
// the keys, named buttons and look axes everything else reads; the sticks
// taken by on-screen joysticks that name them; a pad that goes; bad values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "tests/common/alloc_counter.h"

using namespace warren;

namespace {

// Pushes raw gamepad events into the input system, runs a scene frame and checks what the game
// then reads as keys, named buttons and look axes. Readings change only when a frame runs, so the
// tests go push, frame, read, and a pushed stick or trigger keeps its value until another push or
// the pad's disconnection. The same events are also tried with the menus showing, with a joystick
// component that claims a stick, and across a change of scene. The last two tests read a
// joystick's stick from level text and count the allocations of a warm frame.
constexpr float k_dt = 0.02f;

// `scene` has to stay the first member: `input` is a service living in it and `state` a reference
// into that service, and members are initialised in the order they are declared. The pad is
// connected before each test body starts.
struct PadFixture : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    InputState& state = input.state();

    PadFixture() { input.set_gamepad_connected(true); }
    void frame(float dt = k_dt) { scene.frame(dt); }
    // The system takes one axis at a time, so a lean is two pushes. Both belong before the same
    // frame, or that frame would read the new x with the old y.
    void stick(GamepadAxis x, GamepadAxis y, Vector2 v) {
        input.push_gamepad_axis(x, v.x);
        input.push_gamepad_axis(y, v.y);
    }
    void left(Vector2 v) { stick(GamepadAxis::left_x, GamepadAxis::left_y, v); }
    void right(Vector2 v) { stick(GamepadAxis::right_x, GamepadAxis::right_y, v); }
    // The movement keys held now, as "WASD" and "+" for LeftShift.
    std::string move_keys() const {
        std::string s;
        // The order of this list is the order of the letters in the result, so tests can compare
        // whole strings such as "W+" or "WD". Only the first entry spells out `std::pair`; the
        // braced ones after it take their type from it.
        for (auto [k, c] : {std::pair{Key::w, 'W'}, {Key::a, 'A'}, {Key::s, 'S'}, {Key::d, 'D'}, {Key::left_shift, '+'}})
            if (state.get_key(k)) s += c;
        return s;
    }
};

// Each button goes through three frames: down on the first, held without a new press on the
// second, up on the third. `any_key` is already false in the frame that reports the key up, so it
// counts held keys only.
TEST_F(PadFixture, ButtonsHoldTheKeysOfTheKeyboard) {
    struct Case { GamepadButton button; Key key; };
    const Case cases[] = {
        {GamepadButton::a, Key::space},          {GamepadButton::b, Key::c},
        {GamepadButton::x, Key::r},              {GamepadButton::y, Key::e},
        {GamepadButton::left_stick, Key::left_shift}, {GamepadButton::left_shoulder, Key::q},
        {GamepadButton::start, Key::escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gamepad_button_name(c.button));
        input.push_gamepad_button(c.button, true);
        frame();
        EXPECT_TRUE(state.get_key_down(c.key));
        frame();
        EXPECT_TRUE(state.get_key(c.key)) << "held while the button is";
        EXPECT_FALSE(state.get_key_down(c.key));
        // Let go before the next case, or this button's key would still be held when the next one
        // checks `any_key`.
        input.push_gamepad_button(c.button, false);
        frame();
        EXPECT_TRUE(state.get_key_up(c.key));
        EXPECT_FALSE(state.any_key()) << "no other key came with it";
    }
    // A reads as the "Jump" button; the d-pad, Back and the right stick's
    // click are the menus' and hold no key in the game.
    input.push_gamepad_button(GamepadButton::a, true);
    frame();
    EXPECT_TRUE(state.get_button_down("Jump"));
    input.push_gamepad_button(GamepadButton::a, false);
    for (GamepadButton b : {GamepadButton::dpad_up, GamepadButton::dpad_left, GamepadButton::back, GamepadButton::right_stick})
        input.push_gamepad_button(b, true);
    // A's release and the four presses land in this one frame, so `any_key` shows both that Space
    // was let go and that none of the four brought a key.
    frame();
    EXPECT_FALSE(state.any_key());
    EXPECT_TRUE(input.gamepad().held(GamepadButton::dpad_up)) << "the menus read the pad itself";
}

TEST_F(PadFixture, ATapBetweenTwoFramesIsSeenAndTheRightShoulderStepsThroughTheTools) {
    input.push_gamepad_button(GamepadButton::x, true);
    input.push_gamepad_button(GamepadButton::x, false);
    // Both events came before this frame, so the final state of the button alone would show
    // nothing. The press is given this frame and the release waits for the next.
    frame();
    EXPECT_TRUE(state.get_key_down(Key::r)) << "pressed and let go before the frame: held for one frame";
    frame();
    EXPECT_TRUE(state.get_key_up(Key::r));

    // The first tool is out at the start: each press holds the next key.
    for (Key expected : {Key::alpha2, Key::alpha3, Key::alpha1, Key::alpha2}) {
        // Three keys form a ring. From Alpha1 the four presses give 2, 3, 1, 2, so the last one
        // also shows that stepping goes on after the wrap.
        SCOPED_TRACE(key_name(expected));
        input.push_gamepad_button(GamepadButton::right_shoulder, true);
        frame();
        EXPECT_TRUE(state.get_key_down(expected));
        // A second frame with the shoulder still down: the step belongs to the press, and a system
        // that stepped on every held frame would have moved to the next key here.
        frame();
        EXPECT_TRUE(state.get_key(expected)) << "the same key while held";
        input.push_gamepad_button(GamepadButton::right_shoulder, false);
        frame();
        EXPECT_FALSE(state.any_key());
    }
}

TEST_F(PadFixture, TriggersFireAndAimWithoutFlutter) {
    struct Step { float pull; bool held; };
    // The steps are one sequence, since the result depends on whether the trigger was already
    // held. 0.4 does not fire from rest but keeps firing after 0.6; 0.31 still holds, 0.2 lets go,
    // and 0.45 is then too little to fire again. The press point thus lies between 0.45 and 0.6
    // and the release point between 0.2 and 0.31.
    const Step steps[] = {{0.4f, false}, {0.6f, true}, {0.4f, true}, {0.31f, true}, {0.2f, false}, {0.45f, false}, {1, true}};
    for (auto [trigger, button] : {std::pair{GamepadAxis::right_trigger, "Fire1"}, {GamepadAxis::left_trigger, "Fire2"}}) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(button) + " at " + std::to_string(s.pull));
            input.push_gamepad_axis(trigger, s.pull);
            frame();
            EXPECT_EQ(state.get_button(button), s.held);
        }
        // The last step leaves the trigger fully pulled. It is let go here so that the other
        // trigger starts from rest and `any_key` can show that nothing stays held.
        input.push_gamepad_axis(trigger, 0);
        frame();
        EXPECT_FALSE(state.any_key());
    }
}

TEST_F(PadFixture, TheLeftStickWalksByHowFarItLeans) {
    struct Case { const char* what; Vector2 lean; const char* keys; };
    // Length alone does not decide the run. (0.4, 0.92) is about 1.003 long and (0.6, 0.8) is
    // exactly 1, yet only the first holds LeftShift; in the second the sideways 0.6 is enough to
    // hold D. Straight back is a full lean too and does not run.
    const Case cases[] = {
        {"at rest", {0, 0}, ""},
        {"a worn stick off centre", {0.1f, 0.1f}, ""},
        {"half way: past the dead zone, short of a key", {0, 0.5f}, ""},
        {"forward", {0, 0.7f}, "W"},
        {"fully forward runs", {0, 1}, "W+"},
        {"fully forward a little aside still runs", {0.4f, 0.92f}, "W+"},
        {"a full diagonal walks both ways, no run", {0.6f, 0.8f}, "WD"},
        {"left", {-1, 0}, "A"},
        {"fully back walks back, no run", {0, -1}, "S"},
        {"not a number reads at rest", {std::numeric_limits<float>::quiet_NaN(), 0}, ""},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused value leaves its axis as it was, so the axes are zeroed first. The
        // not-a-number case then reads at rest because of this zero, whichever case stands before
        // it.
        left({0, 0});
        left(c.lean);
        frame();
        EXPECT_EQ(move_keys(), c.keys);
        EXPECT_EQ(state.get_axis("Mouse X"), 0.0f) << "the left stick does not look";
    }
    // Ten leans give one line: only the x of the last case is refused, and the 0 pushed for its y
    // is a normal value.
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("gamepad axis LeftX reads nan, not a finite number; ignored")) << log.text();
    // Run by the stick's click as well.
    left({0, 0.7f});
    // A lean of 0.7 holds W without the run, as the cases above show, so the "+" here can come
    // only from the click.
    input.push_gamepad_button(GamepadButton::left_stick, true);
    frame();
    EXPECT_EQ(move_keys(), "W+");
}

TEST_F(PadFixture, TheRightStickLooksAsARateThePlayerSets) {
    // Full right for a second turns as much at 50 and at 100 frames a second:
    // the axis times the frame's time, as the look reads it.
    for (float dt : {0.02f, 0.01f}) {
        // Pushed once for the whole second: the axis keeps its value over all the frames that
        // follow.
        right({1, 0});
        float turn = 0;
        // The sum of float steps can end a hair under 1, and a plain `t < 1` would then run one
        // frame too many. With the margin it is 50 frames of 0.02 s or 100 of 0.01 s, and both add
        // up to one second of the full axis.
        for (float t = 0; t < 1 - 1e-4f; t += dt) {
            frame(dt);
            turn += state.get_axis("Mouse X") * dt;
        }
        EXPECT_NEAR(turn, k_gamepad_look_axis, 1e-4f) << "at " << dt << " s a frame";
    }
    struct Case { const char* what; Vector2 lean; InputOptions options; Vector2 axes; };
    // What is left of a half lean once the dead zone is cut off and the rest stretched back to
    // 0..1, so the view starts from 0 at the zone's edge instead of jumping. Were the zone 0.2,
    // this would be 0.3 / 0.8 = 0.375, and squared about 0.14 of the full rate.
    const float half = (0.5f - k_gamepad_dead_zone) / (1 - k_gamepad_dead_zone);
    const Case cases[] = {
        {"inside the dead zone", {0.12f, -0.1f}, {}, {0, 0}},
        {"half a lean aims finely (squared)", {0.5f, 0}, {}, {half * half * k_gamepad_look_axis, 0}},
        {"up looks up", {0, 1}, {}, {0, k_gamepad_look_axis}},
        {"the player's invert turns up down", {0, 1}, {.invert_look = true}, {0, -k_gamepad_look_axis}},
        {"the player's gamepad sensitivity", {-1, 0}, {.gamepad_look = 2}, {-2 * k_gamepad_look_axis, 0}},
        {"the mouse's and touch's sensitivities are theirs", {1, 0}, {.mouse_look = 3, .touch_look = 3}, {k_gamepad_look_axis, 0}},
        {"a sensitivity that is not a number is 1", {1, 0}, {.gamepad_look = std::numeric_limits<float>::infinity()},
         {k_gamepad_look_axis, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case hands over a whole `InputOptions` with the members it does not name at their
        // defaults, so an inverted look or a doubled sensitivity does not reach the next case.
        input.set_options(c.options);
        right(c.lean);
        frame();
        EXPECT_NEAR(state.get_axis("Mouse X"), c.axes.x, 1e-5f);
        EXPECT_NEAR(state.get_axis("Mouse Y"), c.axes.y, 1e-5f);
        EXPECT_FALSE(state.any_key()) << "the right stick holds no key";
    }
}

TEST_F(PadFixture, APadThatGoesLetsGoOfAllItHeldAndOneThatComesPlays) {
    input.push_gamepad_button(GamepadButton::a, true);
    input.push_gamepad_axis(GamepadAxis::right_trigger, 1);
    left({0, 1});
    right({1, 0});
    frame();
    EXPECT_EQ(move_keys(), "W+");
    EXPECT_TRUE(state.get_key(Key::space) && state.get_button("Fire1"));
    EXPECT_GT(state.get_axis("Mouse X"), 0);

    // No release is pushed for the button, the trigger or the sticks. Disconnecting has to let go
    // of them by itself, and the game still gets the normal key-up frame for Space.
    input.set_gamepad_connected(false);
    frame();
    EXPECT_FALSE(state.any_key());
    EXPECT_TRUE(state.get_key_up(Key::space));
    EXPECT_EQ(state.get_axis("Mouse X"), 0.0f);
    EXPECT_FALSE(input.gamepad().held(GamepadButton::a));
    // The keyboard is not the pad's: a key held on it stays held.
    input.push_key(Key::w, true);
    input.set_gamepad_connected(true);
    input.push_gamepad_button(GamepadButton::b, true);
    frame();
    EXPECT_TRUE(state.get_key(Key::w) && state.get_key_down(Key::c));
    // W came through `push_key` and C through the pad's B. Only C may go, so the system must know
    // which device holds a key.
    input.set_gamepad_connected(false);
    frame();
    EXPECT_TRUE(state.get_key(Key::w));
    EXPECT_FALSE(state.get_key(Key::c));

    // A level loaded in place of another keeps the pad: the stick walks on,
    // the A that picked the level does not jump in it until pressed again.
    input.set_gamepad_connected(true);
    left({0, 1});
    input.push_gamepad_button(GamepadButton::a, true);
    Scene next;
    InputSystem& next_input = next.service<InputSystem>();
    // Taken before the first frame of `next`, while the old scene is still alive to be read from.
    // The old scene runs no frame after the last pushes, so they cross over as the pad's state,
    // not as keys it had already set.
    next_input.take_screen_facts(input);
    next.frame(k_dt);
    EXPECT_TRUE(next_input.gamepad_connected());
    EXPECT_TRUE(next_input.state().get_key(Key::w));
    EXPECT_FALSE(next_input.state().get_key(Key::space));
    next_input.push_gamepad_button(GamepadButton::a, false);
    // The release gets a frame of its own, so that A is seen up before it goes down again; that is
    // what ends the hold carried over from the old level.
    next.frame(k_dt);
    next_input.push_gamepad_button(GamepadButton::a, true);
    next.frame(k_dt);
    EXPECT_TRUE(next_input.state().get_key_down(Key::space));
}

TEST_F(PadFixture, WhileTheMenusShowThePadWorksThemAloneAndNothingCarriesIntoTheGame) {
    input.set_gamepad_in_menus(true);
    input.push_gamepad_button(GamepadButton::a, true);
    input.push_gamepad_button(GamepadButton::dpad_down, true);
    input.push_gamepad_axis(GamepadAxis::right_trigger, 1);
    left({0, 1});
    right({1, 0});
    frame();
    EXPECT_FALSE(state.any_key()) << "no jump, no walk, no shot behind the menus";
    EXPECT_EQ(state.get_axis("Mouse X"), 0.0f);
    EXPECT_TRUE(input.gamepad().held(GamepadButton::a)) << "the menus read it";
    // `held` is the button's state and `gamepad_pressed` only the frame in which it went down. The
    // menus need the second, or one press would act again on every frame, which the check after
    // the next frame guards.
    EXPECT_TRUE(input.gamepad_pressed(GamepadButton::a));
    EXPECT_TRUE(input.gamepad_pressed(GamepadButton::dpad_down));
    input.push_gamepad_button(GamepadButton::start, true);
    frame();
    EXPECT_TRUE(state.get_key_down(Key::escape)) << "Start still closes the pause";
    EXPECT_FALSE(input.gamepad_pressed(GamepadButton::a)) << "held, not pressed again";

    // The menus close with A still down (it pressed Resume): no jump until
    // it is let go and pressed again. The sticks and triggers play at once.
    input.set_gamepad_in_menus(false);
    input.push_gamepad_button(GamepadButton::start, false);
    frame();
    EXPECT_FALSE(state.get_key(Key::space));
    // No stick or trigger is pushed again after the menus close. The values from before are still
    // in the system and count from this frame on, unlike the A button, whose press went to the
    // menus.
    EXPECT_EQ(move_keys(), "W+");
    EXPECT_TRUE(state.get_button("Fire1"));
    EXPECT_GT(state.get_axis("Mouse X"), 0);
    input.push_gamepad_button(GamepadButton::a, false);
    frame();
    input.push_gamepad_button(GamepadButton::a, true);
    frame();
    EXPECT_TRUE(state.get_key_down(Key::space));
}

TEST_F(PadFixture, OutOfRangeAndUnknownValuesAreCutOrSaidOnce) {
    LogCapture log;
    input.push_gamepad_axis(GamepadAxis::left_y, 5);          // cut to 1
    input.push_gamepad_axis(GamepadAxis::right_trigger, -3);  // cut to 0
    input.push_gamepad_axis(static_cast<GamepadAxis>(40), 1);
    input.push_gamepad_axis(static_cast<GamepadAxis>(40), 1);
    input.push_gamepad_button(static_cast<GamepadButton>(99), true);
    // An infinite value is refused, not cut to the bound as 5 and -3 are, and the three pushes of
    // it give one message.
    for (int i = 0; i < 3; ++i) input.push_gamepad_axis(GamepadAxis::right_x, std::numeric_limits<float>::infinity());
    frame();
    EXPECT_EQ(input.gamepad().axis(GamepadAxis::left_y), 1.0f);
    EXPECT_EQ(input.gamepad().axis(GamepadAxis::right_trigger), 0.0f);
    EXPECT_EQ(input.gamepad().axis(GamepadAxis::right_x), 0.0f) << "it keeps what it had";
    EXPECT_EQ(move_keys(), "W+");
    // One line each for axis 40 (pushed twice), button 99 and the infinite RightX (pushed three
    // times). Cutting 5 to 1 and -3 to 0 says nothing.
    ASSERT_EQ(log.lines.size(), 3u) << log.text();
    EXPECT_TRUE(log.contains("gamepad axis 40 is not one the game knows")) << log.text();
    EXPECT_TRUE(log.contains("gamepad button 99 is not one the game knows")) << log.text();
    EXPECT_TRUE(log.contains("gamepad axis RightX reads inf")) << log.text();
}

// The touch level's way: the pad's sticks work on-screen joysticks.
TEST_F(PadFixture, AJoystickThatNamesAStickTakesItFromTheKeysAndTheLook) {
    // With this size the first joystick's centre is at (200, 200) px and its radius is 0.2 of the
    // height, 100 px. The finger pushed below at x = 250 is therefore half way out.
    input.set_screen_size(1000, 500);
    GameObject& ui = scene.create_object("UI");
    Joystick& move = scene.create_object("Move", &ui).add_component<Joystick>();
    move.center_x = 0.2f;
    move.center_y = 0.4f;
    move.radius = 0.2f;
    move.dead_zone = 0.05f;
    move.rim_key = "LeftShift";
    move.gamepad_stick = GamepadStick::left;
    Joystick& other = scene.create_object("Other", &ui).add_component<Joystick>();
    other.center_x = 0.8f;

    left({0, 1});
    right({1, 0});
    frame();
    EXPECT_NEAR(move.vertical(), 1, 1e-5f);
    EXPECT_TRUE(move.is_held());
    EXPECT_EQ(other.direction().magnitude(), 0.0f) << "a joystick that names no stick takes none";
    EXPECT_EQ(move_keys(), "+") << "the joystick's own rim key runs; the stick holds no W";
    EXPECT_GT(state.get_axis("Mouse X"), 0) << "the right stick, not taken, still looks";

    // A finger on the pad wins over the stick while it is down.
    input.push_finger(1, TouchPhase::began, 200 + 50, 200);
    frame();
    // 50 of 100 px reads as 0.5 exactly: the joystick's dead zone of 0.05 is not taken off the
    // value, which would give about 0.47.
    EXPECT_NEAR(move.horizontal(), 0.5f, 1e-4f);
    EXPECT_NEAR(move.vertical(), 0, 1e-4f);
    input.push_finger(1, TouchPhase::ended, 250, 200);
    frame();
    EXPECT_NEAR(move.vertical(), 1, 1e-5f) << "the finger lifted: the stick again";

    // The right stick taken too: it drives its joystick and not the view.
    other.gamepad_stick = GamepadStick::right;
    frame();
    EXPECT_NEAR(other.horizontal(), 1, 1e-5f);
    EXPECT_EQ(state.get_axis("Mouse X"), 0.0f);

    // The finger is already up and the stick is gone, so the joystick must also drop the LeftShift
    // its rim was holding.
    input.set_gamepad_connected(false);
    frame();
    EXPECT_EQ(move.direction().magnitude(), 0.0f) << "the pad went: the joystick is at rest";
    EXPECT_FALSE(move.is_held());
    EXPECT_FALSE(state.any_key());
}

TEST(PadInLevel, AJoystickNamesItsStickInTheLevelAndAnUnknownStickIsSaid) {
    // The loader finds "Joystick" by its registered name, so this comes before either level is
    // loaded.
    register_input_components(ComponentRegistry::instance());
    {
        Scene scene;
        const LoadResult r = load_level_text(
            scene, R"({"objects": [{"name": "J", "components": [{"type": "Joystick", "gamepad_stick": "right"}]}]})", "pad.json");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(scene.find("J")->get_component<Joystick>()->gamepad_stick, GamepadStick::right);
    }
    Scene scene;
    // An unknown stick fails the whole load instead of falling back to a default. The text is
    // passed in directly; "pad.json" is just the name the error has to give.
    const LoadResult r = load_level_text(
        scene, R"({"objects": [{"name": "J", "components": [{"type": "Joystick", "gamepad_stick": "middle"}]}]})", "pad.json");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("pad.json"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("gamepad_stick"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("\"left\""), std::string::npos) << "it lists the sticks: " << r.error;
}

TEST_F(PadFixture, AWarmFrameAllocatesNothingWithOrWithoutAPad) {
    GameObject& ui = scene.create_object("UI");
    ui.add_component<Joystick>().gamepad_stick = GamepadStick::left;
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "a pad playing" : "no pad");
        input.set_gamepad_connected(connected);
        // Unmeasured frames first, so that storage which grows on first use or on connecting has
        // its size before the count is taken.
        for (int i = 0; i < 5; ++i) frame();
        const long before = test::allocations();
        for (int i = 0; i < 20; ++i) {
            // The inputs keep changing so that the measured frames do real work: ten shoulder
            // presses that step the tools, a trigger that goes on and off, and a left stick that
            // swings between rest and full forward through the joystick. Without a pad the same
            // events are pushed and must cost nothing either.
            input.push_gamepad_button(GamepadButton::right_shoulder, i % 2 == 0);
            input.push_gamepad_axis(GamepadAxis::right_trigger, i % 3 == 0 ? 1.0f : 0.0f);
            left({0, i % 2 ? 1.0f : 0.0f});
            right({0.7f, -0.3f});
            frame();
        }
        EXPECT_EQ(test::allocations() - before, 0);
    }
}

}  // namespace
