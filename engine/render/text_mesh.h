#pragma once
// Text in the world: a read-out on a wall or in front of the view (health,
// ammunition). The text lies in the object's XY plane, readable from the
// object's back (a camera looking along the object's forward axis sees it
// the right way round); `character_size` is the height of one line in metres.
// Newlines start new lines. The text is drawn unlit in `color`, with the
// system's TrueType font (see font.h).
//
// An overlay read-out can be held to a size a thumb's owner can read: on the
// screen a line is never less than `min_height_mm` millimetres tall (the
// screen's density is the input's, InputSystem::density). Grown text grows
// away from the screen point of its ScreenAnchor when it has one, margin and
// all, else about its own place, so read-outs stacked in one corner grow
// together when they share the ratio of min_height_mm to character_size.
// `outline` rims each glyph in `outline_color`, a fraction of the line
// height wide, so the text reads on bright sky and on grass alike.
//
//   health_gui->set_text(std::to_string(health));   // every step is fine: unchanged text costs nothing

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

// Which point of the text block sits at the object's position.
enum class TextAnchor : uint8_t {
    upper_left, upper_center, upper_right,
    middle_left, middle_center, middle_right,
    lower_left, lower_center, lower_right,
};
template <>
struct EnumNames<TextAnchor> {
    static std::vector<std::string> names() {
        return {"upper_left", "upper_center", "upper_right", "middle_left", "middle_center",
                "middle_right", "lower_left", "lower_center", "lower_right"};
    }
};

enum class TextAlignment : uint8_t { left, center, right };
template <>
struct EnumNames<TextAlignment> {
    static std::vector<std::string> names() { return {"left", "center", "right"}; }
};

class TextMesh : public Component {
    WARREN_COMPONENT(TextMesh)
public:
    std::string text;
    float character_size = 0.1f;  // metres per line
    float line_spacing = 1.0f;    // times the line height
    TextAnchor anchor = TextAnchor::middle_center;
    TextAlignment alignment = TextAlignment::left;
    Vector3 color{1, 1, 1};       // sRGB
    float alpha = 1;
    bool face_camera = false;     // turns to face the camera (labels over things)
    bool overlay = false;         // drawn over everything: read-outs in front of the view stay
                                  // readable when the view is against a wall
    // Overlay text only (see above).
    float min_height_mm = 0;      // least height of a line on the screen; 0: character_size alone
    float outline = 0;            // rim width, times the line height on the screen; 0: none
    Vector3 outline_color{0, 0, 0};  // sRGB; its alpha is the text's
    static constexpr FieldRule k_min_height_rule = FieldRule{}.clamp_min(0).at_most(100).unit("mm");
    static constexpr FieldRule k_outline_rule = FieldRule{}.clamp(0, 0.5);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;

    // Copies the text into the mesh's own string only when it differs, so a
    // read-out set every frame to the same text touches nothing.
    void set_text(std::string_view t) {
        if (text != t) text.assign(t.data(), t.size());
    }
    const std::string& get_text() const { return text; }

    // The glyphs as quads in the object's space: four corners each, in order
    // bottom-left, bottom-right, top-right, top-left. Rebuilt only when the
    // text or its layout changed.
    const std::vector<Vector3>& glyph_quads() const;
    // Atlas coordinates of those corners.
    const std::vector<Vector2>& glyph_uvs() const;
    // Unlit and alpha blended: the font's atlas, or plain quads without one.
    const Material& draw_material() const;
    // Size of the text block in metres (width, height).
    Vector2 size() const;

private:
    void rebuild() const;
    mutable std::vector<Vector3> quads_;
    mutable std::vector<Vector2> uvs_;
    mutable Vector2 size_;
    mutable std::string built_text_;
    mutable float built_size_ = -1, built_spacing_ = -1;
    mutable TextAnchor built_anchor_ = TextAnchor::middle_center;
    mutable TextAlignment built_alignment_ = TextAlignment::left;
};

}  // namespace warren
