/*
 * Records a frame's control shapes as plain data, to be read back through shapes and text_of.
 * begin has to come first: it empties the list and stores the sizes the conversions work from.
 * Each drawing call then goes through add, which stamps the current layer and opacity, and fills
 * in the fields its kind needs.
 */
#include "engine/input/control_draw_list.h"

#include <algorithm>

namespace warren {

void ControlDrawList::begin(Vector2 screen, Vector2 display, float font_size) {
    screen_ = screen;
    display_ = display;
    per_pixel_ = {display.x / screen.x, display.y / screen.y};
    font_size_ = font_size;
    layer_ = ShapeLayer::under;
    opacity_ = 1;
    shapes_.clear();
    text_.clear();
}

float ControlDrawList::stroke() const { return std::max(2.0f, font_size_ * 0.15f); }

Vector2 ControlDrawList::to_display(Vector2 pixel) const {
    // Flips y: at 0.5 units a pixel, pixel y 900 of 1000 lands 50 below the top.
    return {pixel.x * per_pixel_.x, (screen_.y - pixel.y) * per_pixel_.y};
}

DisplayBox ControlDrawList::box(const ScreenRect& r) const {
    const float w = display_.x, h = display_.y;
    // The top edge becomes min.y: bottom 0.1 and height 0.2 on a display 500 high span y 350 to
    // 450.
    return {{r.left * w, (1 - r.bottom - r.height) * h}, {(r.left + r.width) * w, (1 - r.bottom) * h}};
}

// The reference lasts only until the next add, which may move the vector's elements.
ControlShape& ControlDrawList::add(ControlShape::Kind kind, ShapeColor c) {
    ControlShape& s = shapes_.emplace_back();
    s.kind = kind;
    s.layer = layer_;
    s.color = c;
    s.color.a *= opacity_;
    return s;
}

void ControlDrawList::fill_rect(const DisplayBox& b, ShapeColor c, float rounding) {
    ControlShape& s = add(ControlShape::Kind::fill_rect, c);
    s.a = b.min;
    s.b = b.max;
    s.size = rounding;
}

void ControlDrawList::stroke_rect(const DisplayBox& b, ShapeColor c, float rounding, float thickness) {
    ControlShape& s = add(ControlShape::Kind::stroke_rect, c);
    s.a = b.min;
    s.b = b.max;
    s.size = rounding;
    s.thickness = thickness;
}

void ControlDrawList::fill_circle(Vector2 centre, float radius, ShapeColor c, int segments) {
    ControlShape& s = add(ControlShape::Kind::fill_circle, c);
    s.a = centre;
    s.size = radius;
    s.segments = segments;
}

void ControlDrawList::stroke_circle(Vector2 centre, float radius, ShapeColor c, int segments, float thickness) {
    ControlShape& s = add(ControlShape::Kind::stroke_circle, c);
    s.a = centre;
    s.size = radius;
    s.segments = segments;
    s.thickness = thickness;
}

void ControlDrawList::line(Vector2 from, Vector2 to, ShapeColor c, float thickness) {
    ControlShape& s = add(ControlShape::Kind::line, c);
    s.a = from;
    s.b = to;
    s.thickness = thickness;
}

void ControlDrawList::text(Vector2 at, std::string_view text, ShapeColor c, float scale, Vector2 pivot) {
    ControlShape& s = add(ControlShape::Kind::text, c);
    s.a = at;
    s.b = pivot;
    s.size = scale;
    // Offsets rather than a view, since a later append may reallocate text_.
    s.text_begin = static_cast<uint32_t>(text_.size());
    text_ += text;
    s.text_end = static_cast<uint32_t>(text_.size());
}

std::string_view ControlDrawList::text_of(const ControlShape& s) const {
    // A shape kept past begin may point beyond the new text; it then reads empty. The view lasts
    // until the next text or begin.
    if (s.kind != ControlShape::Kind::text || s.text_end > text_.size() || s.text_begin > s.text_end) return {};
    return std::string_view(text_).substr(s.text_begin, s.text_end - s.text_begin);
}

}  // namespace warren
