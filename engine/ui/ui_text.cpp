/*
 * Registers a text element's settings with the reflector and reports a font scale that cannot be
 * used.
 */
#include "engine/ui/ui_text.h"

#include <cmath>

#include "engine/core/log.h"

namespace warren {

void UIText::reflect(Reflector& r) {
    r.field("text", text);
    reflect_rect(r);
    r.field("color", color);
    r.field("font_scale", font_scale);
    r.field("align", align);
    r.operation("set_text", this, &UIText::set_text);
}

void UIText::configuration_warnings(std::vector<std::string>& out) const {
    UIElement::configuration_warnings(out);
    // Written as "not above 0" so that NaN is caught too; infinity passes that test and needs the
    // finite check.
    if (!(font_scale > 0) || !std::isfinite(font_scale))
        out.push_back(str("font_scale must be above 0 (", font_scale, "); 1 is used"));
}

}  // namespace warren
