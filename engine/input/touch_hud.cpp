#include "engine/input/touch_hud.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"
#include "engine/scene/scene.h"

namespace warren {

bool TouchHud::shown() const {
    if (!touch_only) return true;
    const InputSystem* input = scene().find_service<InputSystem>();
    return input && (input->touch_device() || input->touch_seen());
}

void TouchHud::reflect(Reflector& r) { r.field("touch_only", touch_only); }

ScreenRect place_control(const TouchHud* hud, const InputSystem& input, ScreenRect r, Vector2 screen, float min_px_x,
                         float min_px_y) {
    if (!(screen.x > 0) || !(screen.y > 0)) return r;
    const auto grow = [](float& start, float& size, float least) {
        if (!(size < least)) return;
        start -= (least - size) * 0.5f;
        size = least;
    };
    grow(r.left, r.width, std::min(1.0f, min_px_x / screen.x));
    grow(r.bottom, r.height, std::min(1.0f, min_px_y / screen.y));
    if (!hud) return r;
    const InputOptions& o = input.options();
    const float scale = std::isfinite(o.hud_scale) ? std::clamp(o.hud_scale, 0.25f, 4.0f) : 1.0f;
    if (scale != 1) {
        grow(r.left, r.width, std::min(1.0f, r.width * scale));
        grow(r.bottom, r.height, std::min(1.0f, r.height * scale));
        if (scale < 1) {  // shrinking about the centre
            const float w = r.width * scale, h = r.height * scale;
            r.left += (r.width - w) * 0.5f;
            r.bottom += (r.height - h) * 0.5f;
            r.width = w;
            r.height = h;
        }
    }
    if (o.hud_mirrored) r.left = 1 - r.left - r.width;
    // Out of the bands along the edges that a notch or the rounded corners
    // hide: a control reaching into one moves inwards until it clears it (by
    // the band's width at most, so a pad that hangs past the screen's edge, as
    // a pad sized in screen heights does on a tall screen, hangs past it no
    // further and meets no other control). A control wider than the safe area
    // keeps to its left or bottom edge.
    const ScreenInsets& s = input.safe_area();
    const float x0 = std::clamp(s.left / screen.x, 0.0f, 0.5f), x1 = 1 - std::clamp(s.right / screen.x, 0.0f, 0.5f);
    const float y0 = std::clamp(s.bottom / screen.y, 0.0f, 0.5f), y1 = 1 - std::clamp(s.top / screen.y, 0.0f, 0.5f);
    const auto clear = [](float& start, float size, float lo, float hi) {
        if (start + size > hi) start -= std::min(start + size, 1.0f) - hi;
        if (start < lo) start += lo - std::max(start, 0.0f);
    };
    clear(r.left, r.width, x0, x1);
    clear(r.bottom, r.height, y0, y1);
    return r;
}

ScreenRect unplace_control(const TouchHud* hud, const InputSystem& input, ScreenRect r) {
    if (!hud) return r;
    const InputOptions& o = input.options();
    if (o.hud_mirrored) r.left = 1 - r.left - r.width;
    const float scale = std::isfinite(o.hud_scale) ? std::clamp(o.hud_scale, 0.25f, 4.0f) : 1.0f;
    if (scale != 1) {
        const float w = r.width / scale, h = r.height / scale;
        r.left += (r.width - w) * 0.5f;
        r.bottom += (r.height - h) * 0.5f;
        r.width = w;
        r.height = h;
    }
    return r;
}

}  // namespace warren
