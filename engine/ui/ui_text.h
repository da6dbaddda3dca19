#pragma once
// A line of text in a menu (a title, a read-out). Flowing text wraps at the
// panel's width.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/reflect.h"
#include "engine/ui/ui_element.h"

namespace warren {

enum class TextAlign : uint8_t { left, center, right };
template <>
struct EnumNames<TextAlign> {
    static std::vector<std::string> names() { return {"left", "center", "right"}; }
};

class UIText : public UIElement {
    WARREN_COMPONENT(UIText)
public:
    std::string text;
    Vector3 color{1, 1, 1};  // r, g, b in [0, 1]
    float font_scale = 1;    // times the menu's text size
    static constexpr FieldRule k_font_scale_rule = FieldRule{}.must_exceed(0).if_refused("1 is used");
    TextAlign align = TextAlign::left;

    void set_text(const std::string& t) { text = t; }

    void reflect(Reflector& r) override;
};

}  // namespace warren
