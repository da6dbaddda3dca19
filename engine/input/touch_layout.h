#pragma once
// The layout editor of the on-screen controls. Put one in a level beside its
// controls and bind a menu button to TouchLayout.begin_layout_edit. While the
// layout is edited:
//   - every finger (the mouse too, as a finger) belongs to the editor; the
//     controls rest and act on nothing (TouchControl::suspended);
//   - a finger that begins on a control drags it; one that begins on the
//     square at its bottom-right corner resizes it (the top-left corner
//     stays); controls stay on the screen and no smaller than min_size;
//   - each control's place is saved when the finger lets go of it; a
//     finger that begins and lifts on the "Done" button, or a call of
//     end_layout_edit, ends editing and saves every control's place.
// Controls on top (enabled last) are taken first, as fingers take them.
//
// The layout is a file of its own (engine/input/layout_file.h) in the
// player's folder (engine/core/user_files.h): `file_name` inside `config_dir`,
// or inside the player's folder when config_dir is empty. It keeps the places
// of every level, each under the level's name, each control under the path of
// its object. When the editor starts it puts this level's controls where the
// file says; a broken or foreign file, or one naming a control the level does
// not have, is named in one warning and nothing of it is used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/input/touch_control.h"

namespace warren {

struct ButtonLayout;

class TouchLayout : public TouchControl {
    WARREN_COMPONENT(TouchLayout)
public:
    // ---- designer fields ----------------------------------------------------
    // The level's name in the file; empty: the level file's name without its
    // folder and extension (LevelInfo), or "scene" for a scene built in code.
    std::string level_key;
    std::string config_dir;                        // empty: the player's folder
    std::string file_name = "button_layout.json";  // inside that folder
    bool load_on_start = true;
    // The "Done" button while editing, normalised: the top centre.
    float done_left = 0.42f, done_bottom = 0.86f, done_width = 0.16f, done_height = 0.1f;
    float handle_size = 0.07f;  // the resize square, in screen heights
    float min_size = 0.05f;     // the smallest side of a control, in screen heights

    // ---- operations (bindings may call them) ----------------------------------------
    void begin_layout_edit();
    // Ends editing and saves; nothing when not editing.
    void end_layout_edit();
    void toggle_layout_edit();
    // False (with one message) when the file cannot be read or written.
    bool save_layout();
    bool load_layout();

    bool editing() const { return editing_; }
    // The layout file's full path; empty, with the reason in *error, when the
    // player has no folder.
    std::string layout_path(std::string* error = nullptr) const;
    std::string layout_key() const;

    // ---- for drawing, normalised --------------------------------------------------------
    ScreenRect done_rect() const { return {done_left, done_bottom, done_width, done_height}; }
    // Where the Done button is on a screen `screen` pixels large: its rect,
    // grown about its centre to a thumb's size (k_done_mm) where that is larger.
    static constexpr float k_done_mm = 10;
    ScreenRect done_place(Vector2 screen) const;
    // The resize square of a control at `r`: centred on its bottom-right corner.
    ScreenRect handle_rect(const ScreenRect& r, Vector2 screen) const;
    // Being dragged (moved or resized) by a finger now.
    bool dragging(const TouchControl& c) const;

    void start() override;
    void update() override;
    void on_disable() override;
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    // Fingers reach it only while it edits (it is then the input's exclusive control).
    bool wants_finger(Vector2, Vector2) const override { return false; }
    void track_finger(const Touch& t, Vector2 screen) override;
    void drop_fingers() override { gestures_.clear(); }
    // While it edits, over everything: the game dimmed, every control it
    // places framed with its name and resize square, a hint and "Done".
    void draw(ControlDrawList& out) const override;

private:
    enum class Action : uint8_t { move, resize, done };
    struct Gesture {
        int64_t finger = 0;
        Action action = Action::move;
        Ref<TouchControl> control;
        Vector2 start;      // the finger, pixels
        ScreenRect from;    // the control's place when the finger began, as its fields say
        ScreenRect shown;   // and where it showed then (TouchControl::screen_rect)
    };
    void save_layout_operation() { save_layout(); }
    void load_layout_operation() { load_layout(); }
    void stop_editing();
    void begin_gesture(const Touch& t, Vector2 screen);
    void drag(const Gesture& g, Vector2 finger, Vector2 screen);
    // This level's places from the file, checked against the scene.
    bool apply(const ButtonLayout& layout, const std::string& path);

    std::vector<Gesture> gestures_;
    bool editing_ = false;
    bool done_requested_ = false;
};

}  // namespace warren
