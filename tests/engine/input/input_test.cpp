// Keys, named buttons and axes across frames; scripted input playing a small
// scene; the messages of bad scripts.

#include <gtest/gtest.h>

#include <limits>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

// Feeds keys, mouse, pointer and scripts to the input system, runs scene frames and checks the
// snapshot each frame gives the game. Pushed events wait for the next frame, and scripts count
// their frames from the moment they are set. A script is parsed into a `ScriptedInput` and handed
// over, or loaded from a file in one call; a bad one must give a single clear message and leave
// what was there alone. Further tests cover key names and the vibration requests, which go the
// other way, from the game to the host.
constexpr float k_dt = 0.02f;

// `input` and `state` refer into `scene`, which therefore has to be declared before them. `state`
// is the same object throughout, and running a frame changes what it reads.
struct InputFixture : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    InputState& state = input.state();
};

// ---- keys ------------------------------------------------------------------------

struct KeyFrame {
    std::vector<bool> events;  // pushed before the frame, in order (true = down)
    // What the frame must read after those events. `down` comes only together with `held`, and
    // `up` only without it.
    bool held, down, up;
};

TEST_F(InputFixture, KeysChangeOncePerFrameSoQuickTapsAreSeen) {
    // The rows are one continuous run, each starting from what the last one left. A key makes at
    // most one change per frame and the rest wait: down, up, down pushed before frame 7 reads as a
    // press in 7, a release in 8 and the second press in 9, though 8 and 9 get no events of their
    // own.
    const std::vector<KeyFrame> frames = {
        {{true}, true, true, false},               // goes down
        {{}, true, false, false},                  // stays down
        {{true}, true, false, false},              // a repeat while held is no new press
        {{false}, false, false, true},             // goes up
        {{}, false, false, false},
        {{true, false}, true, true, false},        // pressed and released between two frames
        {{}, false, false, true},                  // ...reads up the frame after
        {{true, false, true}, true, true, false},  // tap, then down again
        {{}, false, false, true},
        {{}, true, true, false},                   // the second press is not lost
        {{false, true}, false, false, true},       // up and down again between frames
        {{}, true, true, false},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // All events of a row go in before its single frame, which is what makes the taps in the
        // table fall between two frames.
        for (bool down : frames[i].events) input.push_key(Key::w, down);
        scene.frame(k_dt);
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(state.get_key(Key::w), frames[i].held);
        EXPECT_EQ(state.get_key_down(Key::w), frames[i].down);
        EXPECT_EQ(state.get_key_up(Key::w), frames[i].up);
        EXPECT_FALSE(state.get_key(Key::s)) << "other keys are untouched";
    }
}

TEST_F(InputFixture, NamedButtonsAreTheMouseButtonsAndSpace) {
    // A `mouse` of -1 means the button has no mouse index and is pushed as a key.
    struct Case { const char* button; Key key; int mouse; };
    for (const Case& c : {Case{"Fire1", Key::mouse0, 0}, Case{"Fire2", Key::mouse1, 1}, Case{"Jump", Key::space, -1}}) {
        SCOPED_TRACE(c.button);
        // Pushed as a mouse button but also read back with `get_key` below: mouse buttons are keys
        // like the others, and the named button is one more way to read the same key.
        if (c.mouse >= 0) input.push_mouse_button(c.mouse, true);
        else input.push_key(c.key, true);
        scene.frame(k_dt);
        EXPECT_TRUE(state.get_button(c.button));
        EXPECT_TRUE(state.get_button_down(c.button));
        EXPECT_TRUE(state.get_key(c.key));
        if (c.mouse >= 0) {
            EXPECT_TRUE(state.get_mouse_button_down(c.mouse));
        }
        if (c.mouse >= 0) input.push_mouse_button(c.mouse, false);
        else input.push_key(c.key, false);
        scene.frame(k_dt);
        EXPECT_FALSE(state.get_button(c.button));
        EXPECT_TRUE(state.get_button_up(c.button));
    }
    // An index with no button behind it, too high or negative, reads as not held.
    EXPECT_FALSE(state.get_mouse_button(7));
    EXPECT_FALSE(state.get_mouse_button(-1));

    LogCapture log;
    // An unknown name reads as not held, or as 0 for an axis, so a misspelt name does not stop the
    // game. The four calls use two names and give two lines; asking for "Fire3" through a second
    // method does not repeat its warning.
    EXPECT_FALSE(state.get_button("Fire3"));
    EXPECT_FALSE(state.get_button_down("Fire3"));
    EXPECT_EQ(state.get_axis("Horizontal"), 0.0f);
    EXPECT_EQ(state.get_axis("Horizontal"), 0.0f);
    ASSERT_EQ(log.lines.size(), 2u) << log.text();  // once per unknown name
    EXPECT_TRUE(log.contains("no button named \"Fire3\""));
    EXPECT_TRUE(log.contains("no axis named \"Horizontal\""));
}

TEST_F(InputFixture, MouseAxesWheelAndPointerPerFrame) {
    // Motion and wheel add up over the events before a frame, while for the pointer the last
    // position wins: 10 + 5 pixels, 1 + 2 wheel steps, but (120, 60).
    input.push_mouse_motion(10, -20);
    input.push_mouse_motion(5, 0);
    input.push_wheel(0, 1);
    input.push_wheel(0, 2);
    input.push_pointer(100, 50);
    input.push_pointer(120, 60);
    scene.frame(k_dt);
    EXPECT_FLOAT_EQ(state.get_axis("Mouse X"), 1.5f);  // 15 pixels x 0.1
    EXPECT_FLOAT_EQ(state.get_axis("Mouse Y"), -2.0f);
    EXPECT_EQ(state.mouse_scroll_delta(), Vector2(0, 3));
    // The axis is the wheel's vertical part as it came, without the 0.1 that scales mouse motion.
    EXPECT_EQ(state.get_axis("Mouse ScrollWheel"), 3.0f);
    EXPECT_EQ(state.mouse_position(), Vector2(120, 60));

    scene.frame(k_dt);
    EXPECT_EQ(state.get_axis("Mouse X"), 0.0f) << "motion is per frame";
    EXPECT_EQ(state.mouse_scroll_delta(), Vector2(0, 0));
    EXPECT_EQ(state.mouse_position(), Vector2(120, 60)) << "the pointer stays where it was";

    LogCapture log;
    // Refused input changes nothing. The motion reads 0, the pointer stays where it was, and a
    // screen of zero width is turned down as a whole, so its height of 100 is not taken either.
    // The two non-finite values share one message.
    input.push_mouse_motion(std::nanf(""), 0);
    input.push_pointer(1, INFINITY);
    input.set_screen_size(0, 100);
    scene.frame(k_dt);
    EXPECT_EQ(state.get_axis("Mouse X"), 0.0f);
    EXPECT_EQ(state.mouse_position(), Vector2(120, 60));
    EXPECT_EQ(state.screen_size(), Vector2(1280, 720));
    EXPECT_EQ(log.lines.size(), 2u) << log.text();  // non-finite said once, the screen size once
}

// Reads what a game component would, in every physics step and every update.
class Reader : public Component {
    WARREN_COMPONENT(Reader)
public:
    struct Seen {
        bool w, e_down, fire1;
        float mouse_x, mouse_y;
        Vector2 pointer, wheel;
        float look_x;
        // How many of the frame's physics steps saw E go down, and how many steps there were; the
        // two are equal when every step read the same snapshot.
        int steps_seeing_e_down, steps;
    };
    std::vector<Seen> frames;
    Ref<Joystick> look;
    // Counted up by `fixed_update` and put into the record, then cleared, by `update`. This relies
    // on a frame's physics steps running before its update, so that the count belongs to the frame
    // being recorded.
    int steps_e_down = 0;

    void fixed_update() override {
        if (Input::of(*this).get_key_down(Key::e)) ++steps_e_down;
    }
    void update() override {
        const InputState& in = Input::of(*this);
        // The values are given in the order of the members of `Seen`, so a change to one has to be
        // made in the other. With no joystick set, `look_x` is -9, which no joystick can read.
        frames.push_back({in.get_key(Key::w), in.get_key_down(Key::e), in.get_button("Fire1"), in.get_axis("Mouse X"),
                          in.get_axis("Mouse Y"), in.mouse_position(), in.mouse_scroll_delta(),
                          look ? look->horizontal() : -9, steps_e_down, scene().steps_last_frame()});
        steps_e_down = 0;
    }
};

// "hold" lasts until a "release" and "press" for one frame. An axis or joystick value stays until
// another step changes it, and null gives the joystick back, while "mouse_motion" and "wheel"
// count for their own frame only. Two steps may share a frame, as both steps at 3 do, and the
// "comment" member is accepted.
constexpr const char* k_script = R"({
  "frame_time": 0.03,
  "comment": "walk, use, look, fire",
  "steps": [
    {"frame": 0, "hold": ["W", "LeftShift"], "pointer": [0.5, 0.25]},
    {"frame": 2, "press": ["E"], "axis": {"Mouse X": 0.5}},
    {"frame": 3, "release": ["W"], "mouse_motion": [10, 20], "wheel": [0, -2]},
    {"frame": 3, "joystick": {"/UI/Look": [0.3, 0]}, "hold": ["Fire1"]},
    {"frame": 5, "axis": {"Mouse X": 0}, "joystick": {"/UI/Look": null}, "release": ["Fire1"]}
  ]})";

TEST_F(InputFixture, ScriptPlaysASceneFrameByFrame) {
    GameObject& ui = scene.create_object("UI");
    GameObject& look = scene.create_object("Look", &ui);
    auto& stick = look.add_component<Joystick>();
    auto& reader = scene.create_object("Reader").add_component<Reader>();
    reader.look = Ref<Joystick>(stick);
    // Script pointers are fractions of the screen: [0.5, 0.25] of 800 x 600 is the (400, 150)
    // checked below.
    input.set_screen_size(800, 600);

    scene.frame(k_dt);  // frames before the script is set do not count
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(ScriptedInput::parse(k_script, "walk.json", script, &error)) << error;
    input.set_script(script);
    // The script's frame time is reported for whoever runs the frames. This test runs them at 0.06
    // instead, to get several physics steps in each.
    ASSERT_EQ(input.script_frame_time(), 0.03f);
    // Drops the frame that ran before the script was set, so that entry i of the record is frame i
    // of the script.
    reader.frames.clear();
    for (int i = 0; i < 7; ++i) scene.frame(0.06f);  // three physics steps a frame
    EXPECT_TRUE(input.script_finished());

    struct Want { bool w, e_down, fire1; float mouse_x, mouse_y; float wheel_y, look_x; };
    // One row per script frame. In frame 3 the axis still held at 0.5 adds to 10 pixels x 0.1,
    // giving 1.5, and the 20 pixels down give 2; in frame 4 the motion is gone and 0.5 remains.
    // Frame 6 lies past the last step and shows that nothing comes back.
    const Want want[] = {
        {true, false, false, 0, 0, 0, 0},
        {true, false, false, 0, 0, 0, 0},
        {true, true, false, 0.5f, 0, 0, 0},
        {false, false, true, 1.5f, 2, -2, 0.3f},  // held axis + 10 pixels of motion
        {false, false, true, 0.5f, 0, 0, 0.3f},   // the joystick value is held
        {false, false, false, 0, 0, 0, 0},
        {false, false, false, 0, 0, 0, 0},
    };
    ASSERT_EQ(reader.frames.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const Reader::Seen& s = reader.frames[i];
        EXPECT_EQ(s.w, want[i].w);
        EXPECT_EQ(s.e_down, want[i].e_down);
        EXPECT_EQ(s.fire1, want[i].fire1);
        EXPECT_FLOAT_EQ(s.mouse_x, want[i].mouse_x);
        EXPECT_FLOAT_EQ(s.mouse_y, want[i].mouse_y);
        EXPECT_FLOAT_EQ(s.wheel.y, want[i].wheel_y);
        EXPECT_FLOAT_EQ(s.look_x, want[i].look_x);
        // Every physics step of a frame reads the same snapshot.
        EXPECT_EQ(s.steps_seeing_e_down, want[i].e_down ? s.steps : 0);
        if (want[i].e_down) {
            // With a single step the check above would prove little, so the frame of the press
            // must have at least two.
            EXPECT_GE(s.steps, 2);
        }
        // The pointer is placed once, at frame 0, and must stay there in every later frame.
        EXPECT_EQ(s.pointer, Vector2(400, 150));
    }
    EXPECT_TRUE(state.get_key(Key::left_shift)) << "held until released";
}

TEST_F(InputFixture, ScriptLoadsFromAFileAndReportsAMissingControlOnceWhenItApplies) {
    // The process id is in the name so that test runs going on side by side do not write to the
    // same file.
    const auto path = std::filesystem::temp_directory_path() / ("warren_input_" + std::to_string(::getpid()) + ".json");
    {
        // The block closes the stream, and so writes out the text, before the file is loaded.
        std::ofstream f(path);
        f << R"({"steps": [{"frame": 0, "hold": ["D"]},
                           {"frame": 2, "joystick": {"/UI/Missing": [1, 0]}, "button": {"/Reader": "press"}}]})";
    }
    scene.create_object("Reader");
    ASSERT_TRUE(input.load_script(path.string()));
    // Removed before any frame runs: the steps play from memory and the file is not opened again.
    std::filesystem::remove(path);
    EXPECT_FALSE(input.script_frame_time());

    LogCapture log;
    // These two are frames 0 and 1. A path in a step is looked up when the step applies, so an
    // object made during play can still be found in time.
    scene.frame(k_dt);
    scene.frame(k_dt);
    EXPECT_TRUE(log.lines.empty()) << "nothing is said before the step applies";
    EXPECT_TRUE(state.get_key(Key::d));
    scene.frame(k_dt);
    // One frame past the faulty step, to show that its two messages are not repeated.
    scene.frame(k_dt);
    // The two faults differ: no object has the first path, while the second leads to an object
    // without the component that is needed.
    ASSERT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_TRUE(log.contains(path.string() + ": step 1 (frame 2): joystick \"/UI/Missing\": no object has that path"));
    EXPECT_TRUE(log.contains("step 1 (frame 2): button \"/Reader\": the object has no TouchButton"));
}

// A held axis is read every frame, so a value out of range is held at the
// bound and said once for each axis, not once a frame.
TEST_F(InputFixture, AHeldAxisOutOfRangeIsBoundedAndSaidOncePerAxis) {
    ScriptedInput s;
    // Parsing succeeds: a huge axis value is not a fault of the script, and it is bounded only
    // when its step applies. No error string is needed here, hence the null.
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [
        {"frame": 0, "axis": {"Mouse X": 1e30, "Mouse Y": 5}},
        {"frame": 1, "axis": {"Mouse X": -3e38, "Mouse ScrollWheel": 2}},
        {"frame": 2, "axis": {"Mouse Y": -1e20, "Mouse ScrollWheel": 1e7}},
        {"frame": 3, "axis": {"Mouse Y": 2e20}}]})",
                                     "huge.json", s, nullptr));
    input.set_script(s);
    LogCapture log;
    struct Want { float x, y, wheel; };
    const float m = k_max_script_axis;
    // The last two rows run past the final step, where the bounded values are still held. The
    // values within range, 5 for "Mouse Y" and 2 for the wheel, come through as written.
    const Want want[] = {{m, 5, 0}, {-m, 5, 2}, {-m, -m, m}, {-m, m, m}, {-m, m, m}, {-m, m, m}};
    for (size_t i = 0; i < std::size(want); ++i) {
        scene.frame(k_dt);
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(state.get_axis("Mouse X"), want[i].x);
        EXPECT_EQ(state.get_axis("Mouse Y"), want[i].y);
        EXPECT_EQ(state.get_axis("Mouse ScrollWheel"), want[i].wheel);
    }
    // Five values are out of range but three axes are involved. The second one for "Mouse X" and
    // the second for "Mouse Y" are bounded in silence, and the wheel is named at step 2, since its
    // 2 at step 1 was within range.
    ASSERT_EQ(log.lines.size(), 3u) << log.text();
    EXPECT_EQ(log.lines[0].text,
              "input script huge.json: step 0 (frame 0): axis \"Mouse X\" 1e+30 is outside -100000..100000; held at 100000");
    EXPECT_TRUE(log.contains("step 2 (frame 2): axis \"Mouse Y\" -1e+20 is outside")) << log.text();
    EXPECT_TRUE(log.contains("step 2 (frame 2): axis \"Mouse ScrollWheel\" 1e+07 is outside")) << log.text();
    for (const auto& l : log.lines) EXPECT_EQ(l.level, LogLevel::warning);
}

// ---- bad scripts ---------------------------------------------------------------------

TEST(ScriptedInputErrors, OneMessageSaysWhereAndWhat) {
    // `says` lists pieces that must all be found in the one message. `text` is a bare pointer, so
    // the strings built below have to live until the loop has run.
    struct Case { const char* text; std::vector<const char*> says; };
    const Case cases[] = {
        {R"({"steps": [{"frame": 0}, )", {"not valid JSON", "line 1"}},
        {R"([1, 2])", {"must hold an object"}},
        {R"({"steps": [{"frame": 0}, {"frame": 31, "press": ["Shiftt"]}]})",
         {"step 1 (frame 31)", "unknown key name \"Shiftt\" in \"press\"", "README.md"}},
        {R"({"steps": [{"frame": 4, "hold": ["leftshift"]}]})", {"step 0 (frame 4)", "did you mean \"LeftShift\""}},
        {R"({"steps": [{"frame": 4, "hold": ["1"]}]})", {"did you mean \"Alpha1\""}},
        {R"({"steps": [{"hold": ["W"]}]})", {"step 0: it has no \"frame\""}},
        {R"({"steps": [{"frame": -1}]})", {"step 0", "whole number from 0 up"}},
        {R"({"steps": [{"frame": 1.5}]})", {"whole number from 0 up"}},
        {R"({"steps": [{"frame": 2, "hodl": ["W"]}]})", {"step 0 (frame 2)", "unknown member \"hodl\""}},
        {R"({"steps": [{"frame": 2, "hold": "W"}]})", {"\"hold\" must be a list of key names"}},
        {R"({"steps": [{"frame": 2, "axis": {"Mouse Z": 1}}]})", {"unknown axis \"Mouse Z\""}},
        {R"({"steps": [{"frame": 2, "axis": {"Mouse X": "fast"}}]})", {"axis \"Mouse X\" must be a number"}},
        {R"({"steps": [{"frame": 2, "joystick": {"/UI/Look": [2, 0]}}]})", {"joystick \"/UI/Look\" [2,0] is outside -1..1"}},
        {R"({"steps": [{"frame": 2, "joystick": {"UI/Look": [0, 0]}}]})", {"by path from the root"}},
        {R"({"steps": [{"frame": 2, "pointer": [0.5]}]})", {"\"pointer\" must be a list of two numbers"}},
        {R"({"steps": [{"frame": 2, "fingers": [{"id": 1, "phase": "began"}]}]})", {"finger 1 began needs \"at\""}},
        {R"({"steps": [{"frame": 2, "fingers": [{"id": 1, "phase": "down", "at": [0, 0]}]}]})", {"\"phase\" must be"}},
        {R"({"steps": [{"frame": 2, "button": {"/UI/Fire": "tap"}}]})", {"must be \"press\", \"hold\" or \"release\""}},
        {R"({"frame_time": 0, "steps": []})", {"\"frame_time\" must be above 0"}},
        {R"({"steps": [], "speed": 2})", {"unknown member \"speed\""}},
    };
    // A million brackets once overflowed the stack while the fault was printed.
    const std::string deep = R"({"steps": [{"frame": 0, "hold": )" + std::string(1000000, '[');
    // Two line breaks come before the 70 brackets, so the message has to count lines and say 3.
    // The object and the list around them make the nesting 72 deep, over the limit of 64.
    const std::string deep_line = "{\n\"steps\": [\n" + std::string(70, '[');
    // The same 70 brackets as a key name. The depth check must skip strings, so this text gets as
    // far as the lookup of the name and fails there.
    const std::string quoted = R"({"steps": [{"frame": 0, "hold": [")" + std::string(70, '[') + R"("]}]})";
    const Case deep_cases[] = {
        {quoted.c_str(), {"unknown key name"}},  // brackets inside a string do not count
        {deep.c_str(), {"line 1: brackets nested more than 64 deep"}},
        {deep_line.c_str(), {"line 3: brackets nested more than 64 deep"}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(deep_cases), std::end(deep_cases));
    for (const Case& c : all) {
        // Cut to 80 characters because one of the texts is a million characters long.
        SCOPED_TRACE(std::string(c.text).substr(0, 80));
        ScriptedInput out;
        // A mark to recognise: it must still be there after the failed parse, which shows that the
        // output is not partly filled.
        out.source = "kept";
        std::string error;
        EXPECT_FALSE(ScriptedInput::parse(c.text, "levels/bad.json", out, &error));
        // `rfind` with position 0 can match only at the start, so this checks that the message
        // begins with the script's name.
        EXPECT_EQ(error.rfind("input script levels/bad.json: ", 0), 0u) << error;
        for (const char* s : c.says) EXPECT_NE(error.find(s), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(out.source, "kept") << "a bad script leaves the output alone";
    }
}

TEST_F(InputFixture, ABadFileKeepsTheScriptAndIsLoggedOnce) {
    ScriptedInput good;
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [{"frame": 1, "hold": ["A"]}]})", "good.json", good, nullptr));
    input.set_script(good);
    LogCapture log;
    EXPECT_FALSE(input.load_script("/nonexistent/script.json"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::error);
    EXPECT_EQ(log.lines[0].text, "input script /nonexistent/script.json: cannot open: No such file or directory");
    std::string error;
    // The same missing file, now with somewhere to put the message: the caller gets the text and
    // decides what to do with it, so the log stays at one line.
    EXPECT_FALSE(input.load_script("/nonexistent/script.json", &error));
    EXPECT_EQ(log.lines.size(), 1u) << "given an error string, nothing is logged";
    EXPECT_EQ(error, "input script /nonexistent/script.json: cannot open: No such file or directory");
    // The good script holds A from frame 1, so it takes two frames to see that neither failed load
    // replaced it.
    scene.frame(k_dt);
    scene.frame(k_dt);
    EXPECT_TRUE(state.get_key(Key::a)) << "the old script plays on";
}

TEST(KeyNames, RoundTripAndRefuseUnknownNames) {
    // Value 0 is left out. `Key::none` is also the answer for an unknown name, so getting it back
    // would not show that a name had been recognised.
    for (int i = 1; i < k_key_count; ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
    }
    EXPECT_EQ(key_from_name("LeftShift"), Key::left_shift);
    // Names must match in case as well: "W" is the key, "w" is nothing.
    EXPECT_EQ(key_from_name("w"), Key::none);
    EXPECT_EQ(key_from_name("None"), Key::none);
    EXPECT_EQ(key_from_name(""), Key::none);
    EXPECT_EQ(mouse_button_key(1), Key::mouse1);
    EXPECT_EQ(mouse_button_key(5), Key::none);
}

// The host takes the longest buzz asked since it last took one; a buzz is
// at most a second, a value that is not a number asks nothing, and with
// vibration off in the player's options nothing is asked at all.
TEST(InputVibration, TheHostTakesTheLongestBuzzAskedAndTheOptionsCanTurnItOff) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    EXPECT_EQ(input.take_vibration(), 0.0f);
    // The longest request wins, neither the sum nor the last one: 0.03 then 0.01 gives 0.03.
    // Taking it clears it, so the host does not buzz again for the same request.
    input.vibrate(0.03f);
    input.vibrate(0.01f);
    EXPECT_FLOAT_EQ(input.take_vibration(), 0.03f);
    EXPECT_EQ(input.take_vibration(), 0.0f) << "taken";
    for (const float bad : {std::nanf(""), -1.0f, 0.0f, std::numeric_limits<float>::infinity()}) input.vibrate(bad);
    EXPECT_EQ(input.take_vibration(), 0.0f);
    input.vibrate(60);
    EXPECT_FLOAT_EQ(input.take_vibration(), 1.0f);
    // Counts the requests accepted so far: 0.03, 0.01 and the 60 that was cut to one second. The
    // four bad values are not in it, nor is the request made with vibration off, which leaves the
    // count at 3.
    EXPECT_EQ(input.vibrations(), 3);
    InputOptions off;
    off.vibration = false;
    input.set_options(off);
    input.vibrate(0.05f);
    EXPECT_EQ(input.take_vibration(), 0.0f);
    EXPECT_EQ(input.vibrations(), 3);
}

}  // namespace
