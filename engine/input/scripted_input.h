#pragma once
// Scripted input: a list of steps, each applied at the start of one frame,
// that plays keys, the mouse, fingers and on-screen controls without a
// device. Tests build one in code; `warren --input file.json` loads one.
// The file format is described in docs/input.md:
//
//   {"frame_time": 0.02,
//    "steps": [{"frame": 0, "hold": ["W", "LeftShift"]},
//              {"frame": 30, "release": ["W"]},
//              {"frame": 31, "press": ["E"]},
//              {"frame": 40, "axis": {"Mouse X": 0.5}},
//              {"frame": 45, "joystick": {"/UI/LookJoystick": [0.3, 0]}}]}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/text_file.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"

namespace warren {

// What a step does to an on-screen button named by path.
enum class ScriptButtonAction : uint8_t { press, hold, release };

struct ScriptStep {
    int frame = 0;       // 0 = the first frame after the script is set
    size_t index = 0;    // place in the file's "steps", for messages
    std::vector<Key> hold;     // go down and stay down
    std::vector<Key> release;  // go up
    std::vector<Key> press;    // down for this one frame, up the next
    struct Axis { std::string name; float value = 0; };
    std::vector<Axis> axes;    // held until a later step changes them
    std::optional<Vector2> mouse_motion;  // pixels this frame, y up
    std::optional<Vector2> wheel;         // notches this frame
    std::optional<Vector2> pointer;       // normalised screen position, held
    struct Finger { int64_t id = 0; TouchPhase phase = TouchPhase::began; std::optional<Vector2> at; };
    std::vector<Finger> fingers;          // positions normalised, origin bottom-left
    struct JoystickValue { std::string path; std::optional<Vector2> value; };  // none: fingers again
    std::vector<JoystickValue> joysticks;
    struct Button { std::string path; ScriptButtonAction action = ScriptButtonAction::press; };
    std::vector<Button> buttons;
};

// The largest script file read; anything that is not a regular file (a
// device, a named pipe) is refused too, before it is read.
inline constexpr size_t k_max_script_file_bytes = 64 * k_mib;

struct ScriptedInput {
    std::string source = "script";   // the file name, for messages
    std::optional<float> frame_time; // a hint for --dt, seconds
    std::vector<ScriptStep> steps;   // by frame; steps of one frame in file order

    // The last frame any step names, or -1 for no steps.
    int last_frame() const { return steps.empty() ? -1 : steps.back().frame; }

    // Parses JSON text; on a fault returns false and puts one message naming
    // `source`, the step and what is wrong into *error.
    static bool parse(std::string_view text, std::string source, ScriptedInput& out, std::string* error);
    static bool load(const std::string& path, ScriptedInput& out, std::string* error);
};

}  // namespace warren
