/*
 * Hands the text's content, placement, colour, scale and alignment to the reflector, with set_text
 * as an operation.
 */
#include "engine/ui/ui_text.h"

#include <cmath>

#include "engine/core/log.h"

namespace warren {

void UIText::reflect(Reflector& r) {
    r.field("text", text);
    reflect_rect(r);
    r.field("color", color);
    r.field("font_scale", font_scale).rule(k_font_scale_rule);
    r.field("align", align);
    r.operation("set_text", this, &UIText::set_text);
}

}  // namespace warren
