#pragma once
// What the on-screen controls look like this frame, as plain shapes. The
// menus (UiSystem::build_imgui) start one a frame, hand it to every enabled
// control's TouchControl::draw in the order the controls were enabled (the
// last on top, as it is the first to get a finger) and draw the shapes with
// ImGui, under their windows or over everything. A control draws itself in
// its own file, and engine/input knows nothing of ImGui.
//
// Shapes are in display units (what the menus draw in), origin top-left.
// to_display and box turn the input's pixels (origin bottom-left) and
// normalised places into them; font_size() and stroke() are the menus'
// text size and the width of a control's outline there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/touch_control.h"

namespace warren {

struct ShapeColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// A rectangle in display units: its top-left and bottom-right corners.
struct DisplayBox {
    Vector2 min, max;
};

enum class ShapeLayer : uint8_t {
    under,  // under the menus' windows, over the game
    over,   // over everything, the menus too
};

struct ControlShape {
    enum class Kind : uint8_t { fill_rect, stroke_rect, fill_circle, stroke_circle, line, text };
    Kind kind = Kind::fill_rect;
    ShapeLayer layer = ShapeLayer::under;
    ShapeColor color;
    // A rect's corners; a circle's centre (a); a line's ends; for text, the point it is
    // placed at (a) and the point of the text put there (b, 0..1 of its size).
    Vector2 a, b;
    float size = 0;       // a rect's corner rounding, a circle's radius, text's scale of font_size()
    float thickness = 0;  // of a stroke
    int segments = 0;     // of a circle
    uint32_t text_begin = 0, text_end = 0;  // the text, in the list's characters (text_of)
};

class ControlDrawList {
public:
    // Empties the list for a frame: `screen` is the input's screen in pixels,
    // `display` the same screen in display units.
    void begin(Vector2 screen, Vector2 display, float font_size);

    Vector2 screen() const { return screen_; }
    Vector2 display() const { return display_; }
    float font_size() const { return font_size_; }
    // The width of a control's outline.
    float stroke() const;
    // A pixel of the input's screen (origin bottom-left) in display units.
    Vector2 to_display(Vector2 pixel) const;
    // Display units to a pixel, across and up.
    Vector2 display_per_pixel() const { return per_pixel_; }
    // A normalised place (origin bottom-left) in display units.
    DisplayBox box(const ScreenRect& r) const;

    // Where the shapes that follow go; begin and each control start under.
    void set_layer(ShapeLayer l) { layer_ = l; }
    // Times the alpha of the shapes that follow (a control's opacity), 0..1;
    // begin sets 1.
    void set_opacity(float o) { opacity_ = o >= 0 && o <= 1 ? o : 1.0f; }

    void fill_rect(const DisplayBox& b, ShapeColor c, float rounding = 0);
    void stroke_rect(const DisplayBox& b, ShapeColor c, float rounding, float thickness);
    void fill_circle(Vector2 centre, float radius, ShapeColor c, int segments);
    void stroke_circle(Vector2 centre, float radius, ShapeColor c, int segments, float thickness);
    void line(Vector2 from, Vector2 to, ShapeColor c, float thickness);
    // `text` at `scale` times the font, its point `pivot` (0..1 of its size:
    // {0, 0} its top-left corner, {0.5, 0.5} its middle) at `at`.
    void text(Vector2 at, std::string_view text, ShapeColor c, float scale = 1, Vector2 pivot = {});

    const std::vector<ControlShape>& shapes() const { return shapes_; }
    std::string_view text_of(const ControlShape& s) const;

private:
    ControlShape& add(ControlShape::Kind kind, ShapeColor c);

    Vector2 screen_, display_, per_pixel_;
    float font_size_ = 0;
    ShapeLayer layer_ = ShapeLayer::under;
    float opacity_ = 1;
    std::vector<ControlShape> shapes_;
    std::string text_;  // every text shape's characters, one after another
};

}  // namespace warren
