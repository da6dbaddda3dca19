/*
 * Turns control shapes and the advertising service's state into ImGui drawing for the current
 * frame. Control shapes go straight to ImGui's background or foreground list, with no window of
 * their own. Ads get real ImGui windows, because their buttons need presses, and those presses are
 * passed to the AdService. Whatever an ad window covers is appended to two parallel lists, a
 * normalised rectangle and a name, so each push to one needs a matching push to the other.
 */
#include "engine/ui/kit_overlays.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/input/control_draw_list.h"
#include "engine/scene/scene.h"
#include "engine/services/ad_service.h"

namespace warren {

namespace {

// GetColorU32 also multiplies in the current style's alpha, so a faded ImGui style fades these
// colours too.
ImU32 rgba(float r, float g, float b, float a) { return ImGui::GetColorU32(ImVec4(r, g, b, a)); }

// Corners in display units (origin top-left).
struct Box {
    ImVec2 a, z;  // top-left, bottom-right
};

// Checks the four values whatever the shape's kind, so a circle is dropped for a bad b even though
// drawing it never reads b.
bool finite(const ControlShape& s) {
    return s.a.is_finite() && s.b.is_finite() && std::isfinite(s.size) && std::isfinite(s.thickness);
}

// The huge width limit keeps the text on one line; text wider than the box spills out equally on
// both sides.
void centred_text(ImDrawList* dl, const Box& b, ImU32 colour, const char* text, float scale = 1) {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize() * scale;
    const ImVec2 t = font->CalcTextSizeA(size, 1e9f, 0, text);
    dl->AddText(font, size, ImVec2((b.a.x + b.z.x - t.x) * 0.5f, (b.a.y + b.z.y - t.y) * 0.5f), colour, text);
}

// ---- ads ---------------------------------------------------------------------------------------

constexpr ImGuiWindowFlags k_ad_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;

// Must run between Begin and End, since it reads the current window. It divides by the display
// size, so a window from x 256 to 1024 on a 1280 wide display becomes 0.2 to 0.8.
void cover_window(std::vector<UiRect>& covered, float w, float h) {
    const ImVec2 a = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    covered.push_back({a.x / w, a.y / h, (a.x + s.x) / w, (a.y + s.y) / h});
}

void draw_banner(AdService& ads, float w, float h, std::vector<UiRect>& covered, std::vector<std::string>& names) {
    // The width follows the smaller of two limits, so a narrow display does not get an overflowing
    // strip; the height never falls below 2.4 font heights, which leaves room for the label.
    const ImVec2 size(std::min(w * 0.6f, h * 1.2f), std::max(h * 0.085f, ImGui::GetFontSize() * 2.4f));
    const float margin = h * 0.01f;
    ImVec2 pos, pivot;
    const BannerPosition p = ads.banner_position();
    const bool top = p == BannerPosition::top_left || p == BannerPosition::top_center || p == BannerPosition::top_right;
    const bool bottom = p == BannerPosition::bottom_left || p == BannerPosition::bottom_center || p == BannerPosition::bottom_right;
    const bool left = p == BannerPosition::top_left || p == BannerPosition::bottom_left;
    const bool right = p == BannerPosition::top_right || p == BannerPosition::bottom_right;
    // The pivot names the point of the window that lands on pos, so the margin is measured from
    // the matching edge. For bottom_center on 1280 by 720 the pivot is (0.5, 1) and pos is (640,
    // 712.8); a 768 wide strip then starts at x 256. A position that is neither top nor bottom is
    // centred vertically.
    pivot = ImVec2(left ? 0.0f : (right ? 1.0f : 0.5f), top ? 0.0f : (bottom ? 1.0f : 0.5f));
    pos = ImVec2(left ? margin : (right ? w - margin : w * 0.5f), top ? margin : (bottom ? h - margin : h * 0.5f));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
    ImGui::SetNextWindowBgAlpha(0);
    ImGui::Begin("###ads_banner", nullptr, k_ad_flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetWindowPos(), z(a.x + size.x, a.y + size.y);
    // ImGui takes the corner colours clockwise from the top left, so this pairing gives a left to
    // right gradient.
    dl->AddRectFilledMultiColor(a, z, rgba(0.98f, 0.62f, 0.16f, 1), rgba(0.93f, 0.30f, 0.38f, 1), rgba(0.93f, 0.30f, 0.38f, 1),
                                rgba(0.98f, 0.62f, 0.16f, 1));
    dl->AddRect(a, z, rgba(1, 1, 1, 0.9f), 0, 0, 2);
    char text[160];
    std::snprintf(text, sizeof text, "%s  %s", ads.test_mode() ? "TEST BANNER" : "BANNER", ads.banner_placement().c_str());
    centred_text(dl, {a, z}, rgba(1, 1, 1, 1), text);
    cover_window(covered, w, h);
    names.emplace_back();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// Draws the ad over the whole display and forwards its presses. The body's click area, the
// progress bar and the close control all derive from the font size, the thumb size and the
// service's remaining time, so nothing is kept here between frames.
void draw_full_screen_ad(Scene& scene, AdService& ads, const AdService::Showing& ad, float w, float h,
                         std::vector<UiRect>& covered, std::vector<std::string>& names) {
    ads.note_drawn();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, h), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::SetNextWindowBgAlpha(1);
    ImGui::Begin("###ads_full_screen", nullptr, k_ad_flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Goes in before the close button's own rectangle, which lies inside this one and is listed
    // again to carry its name.
    covered.push_back({0, 0, 1, 1});  // every press is the ad's while it shows
    names.emplace_back();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool rewarded = ad.kind == AdKind::rewarded;
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, h), rgba(0.10f, 0.14f, 0.34f, 1), rgba(0.32f, 0.10f, 0.40f, 1),
                                rgba(0.06f, 0.30f, 0.36f, 1), rgba(0.05f, 0.08f, 0.16f, 1));

    const float font = ImGui::GetFontSize();
    const float bar = font * 3.2f;  // the top strip: label, countdown, close
    const float pad = font * 0.8f;
    char text[192];
    std::snprintf(text, sizeof text, "%s%s", ads.test_mode() ? "TEST AD  " : "AD  ", ad.placement.c_str());
    dl->AddText(ImVec2(pad, pad), rgba(1, 1, 1, 0.75f), text);

    // The body: everything under the strip is the ad, and a press on it a click.
    const Box card{ImVec2(w * 0.2f, h * 0.24f), ImVec2(w * 0.8f, h * 0.76f)};
    dl->AddRectFilled(card.a, card.z, rgba(1, 1, 1, 0.08f), font);
    dl->AddRect(card.a, card.z, rgba(1, 1, 1, 0.35f), font, 0, 2);
    // The card is split at 55% of its height: the headline is centred in the upper part and the
    // hint in the lower.
    centred_text(dl, {card.a, ImVec2(card.z.x, card.a.y + (card.z.y - card.a.y) * 0.55f)}, rgba(1, 1, 1, 1),
                 rewarded ? "Watch to the end for a reward" : "Advertisement", 1.8f);
    centred_text(dl, {ImVec2(card.a.x, card.a.y + (card.z.y - card.a.y) * 0.55f), card.z}, rgba(0.8f, 0.9f, 1, 0.9f),
                 "Tap to learn more");
    ImGui::SetCursorPos(ImVec2(0, bar));
    // ImGui asserts on an invisible button of zero size, so the height stays at least 1 even when
    // the display is no taller than the strip.
    if (ImGui::InvisibleButton("##ad_body", ImVec2(w, std::max(1.0f, h - bar)))) ads.click_ad();

    // The countdown as a bar along the bottom, and in words at the top right.
    const float left = ads.remaining_seconds();
    // A 5 second ad with 2 seconds left gives 1 - 2/5 = 0.6 of the width. An ad of zero length
    // counts as finished, which avoids dividing by zero.
    const float progress = ad.seconds > 0 ? std::clamp(1 - left / ad.seconds, 0.0f, 1.0f) : 1.0f;
    dl->AddRectFilled(ImVec2(0, h - font * 0.4f), ImVec2(w * progress, h), rgba(1.0f, 0.8f, 0.25f, 1));
    // A thumb's size at least, so a phone's player can close it.
    const float thumb = UiSystem::of(scene).metrics().thumb_pixels;
    // With a 20 pixel font and a 90 pixel thumb the button is 144 by 90; with no thumb size it
    // would be 130 by 44.
    const ImVec2 close_size(std::max(font * 6.5f, thumb * 1.6f), std::max(font * 2.2f, thumb));
    ImGui::SetCursorPos(ImVec2(w - close_size.x - pad, pad));
    if (ads.can_close()) {
        if (ImGui::Button(left > 0 ? "Skip  \xC3\x97" : "Close  \xC3\x97", close_size)) ads.close_ad();
        const ImVec2 a = ImGui::GetItemRectMin(), z = ImGui::GetItemRectMax();
        covered.push_back({a.x / w, a.y / h, z.x / w, z.y / h});
        names.emplace_back("Close ad");
    } else {
        // A rewarded ad counts down to its end, others to the moment they may be skipped. With 5
        // seconds in all, closable after 2 and 4.5 left, 0.5 have passed and 1.5 remain, shown as
        // 2: rounding up keeps the text from reading 0 while there is still time to wait.
        const float until = rewarded ? left : std::max(0.0f, ad.closable_after - (ad.seconds - left));
        std::snprintf(text, sizeof text, rewarded ? "Reward in %d s" : "Skip in %d s", static_cast<int>(std::ceil(until)));
        const ImVec2 t = ImGui::CalcTextSize(text);
        // Uses the close button's height so the words sit level with the place where the button
        // will appear.
        dl->AddText(ImVec2(w - t.x - pad, pad + (close_size.y - t.y) * 0.5f), rgba(1, 1, 1, 0.9f), text);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace

void draw_control_shapes(const ControlDrawList& shapes) {
    ImDrawList* under = ImGui::GetBackgroundDrawList();
    ImDrawList* over = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    for (const ControlShape& s : shapes.shapes()) {
        if (!finite(s)) continue;
        ImDrawList* dl = s.layer == ShapeLayer::over ? over : under;
        const ImU32 colour = rgba(s.color.r, s.color.g, s.color.b, s.color.a);
        const ImVec2 a(s.a.x, s.a.y), b(s.b.x, s.b.y);
        // The size field changes meaning with the kind: corner rounding for rectangles, radius for
        // circles, a multiple of the font size for text.
        switch (s.kind) {
            case ControlShape::Kind::fill_rect: dl->AddRectFilled(a, b, colour, s.size); break;
            case ControlShape::Kind::stroke_rect: dl->AddRect(a, b, colour, s.size, 0, s.thickness); break;
            case ControlShape::Kind::fill_circle: dl->AddCircleFilled(a, s.size, colour, s.segments); break;
            case ControlShape::Kind::stroke_circle: dl->AddCircle(a, s.size, colour, s.segments, s.thickness); break;
            case ControlShape::Kind::line: dl->AddLine(a, b, colour, s.thickness); break;
            case ControlShape::Kind::text: {
                const std::string_view text = shapes.text_of(s);
                if (text.empty()) break;
                // The text is passed as a begin and end pair because a string_view need not end in
                // a null character.
                const char* begin = text.data();
                const char* end = begin + text.size();
                const float size = ImGui::GetFontSize() * s.size;
                ImVec2 at = a;
                // For text, b is the fraction of the text's size to shift back by. With b at (0.5,
                // 0.5), text measuring 80 by 20 placed at (400, 300) starts at (360, 290); (0, 0)
                // needs no measuring.
                if (b.x != 0 || b.y != 0) {  // placed by a point other than its top-left corner
                    const ImVec2 t = font->CalcTextSizeA(size, 1e9f, 0, begin, end);
                    at = ImVec2(a.x - t.x * b.x, a.y - t.y * b.y);
                }
                dl->AddText(font, size, at, colour, begin, end);
                break;
            }
        }
    }
}

void draw_ads(Scene& scene, std::vector<UiRect>& covered, std::vector<std::string>& names) {
    AdService* ads = scene.find_service<AdService>();
    if (!ads) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The banner goes first: both windows bring themselves to the front, so the full-screen ad
    // drawn after it ends up on top.
    if (ads->banner_shown()) draw_banner(*ads, display.x, display.y, covered, names);
    if (const AdService::Showing* ad = ads->showing())
        draw_full_screen_ad(scene, *ads, *ad, display.x, display.y, covered, names);
}

}  // namespace warren
