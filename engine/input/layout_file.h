#pragma once
// The button-layout file: where the player has put the on-screen controls,
// per level and per control (by the path of the control's object). It is the
// kit's own file, kept beside the player's other files (core/user_files.h),
// and looks like this (docs/input.md):
//
//   {"warren_button_layout": 1,
//    "levels": {"sandbox": {"/UI/MoveJoystick": {"left": 0.04, "bottom": 0.06, "width": 0.2, "height": 0.36},
//                           "/UI/Fire": {"left": 0.86, "bottom": 0.1, "width": 0.1, "height": 0.18}}}}
//
// Every place is a normalised screen rectangle (0..1 of the width and of the
// height, origin bottom-left) that lies on the screen and has a size.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text_file.h"
#include "engine/input/touch_control.h"

namespace warren {

inline constexpr int k_button_layout_version = 1;
// A layout of a few hundred controls is a few tens of KiB.
inline constexpr size_t k_max_button_layout_bytes = k_mib;

struct ButtonLayout {
    // level name -> control path -> place
    std::map<std::string, std::map<std::string, ScreenRect>> levels;
    // Places of the right shape whose numbers put the control off the screen
    // or give it no size: where each is and what is wrong. Those controls
    // keep the level's places; the rest of the file is used.
    std::vector<std::string> skipped;
};

// Whether a place could have come from the editor: finite, on the screen
// (a thousandth of slack for rounding) and larger than nothing.
bool layout_rect_valid(const ScreenRect& r);

// Parses the file's text. On a fault returns false with what is wrong and
// where in `error` ("levels.sandbox./UI/Fire: \"height\" is missing"),
// without the file name, and leaves `out` empty. A place whose numbers alone
// are wrong ("levels.sandbox./UI/Fire.width: 1.5 is outside 0..1") is left
// out and listed in `skipped`.
bool parse_button_layout(std::string_view text, ButtonLayout& out, std::string& error);
// The file's text, numbers rounded to five decimals.
std::string format_button_layout(const ButtonLayout& layout);

enum class LayoutRead : uint8_t { missing, ok, broken };
// Reads and parses the file at `path`: missing (no such file, not a fault),
// ok, or broken with the reason in `error` (no file name).
LayoutRead read_button_layout(const std::string& path, ButtonLayout& out, std::string& error);

}  // namespace warren
