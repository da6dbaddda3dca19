#include "engine/ui/ui_system.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/input_system.h"
#include "engine/scene/game_object.h"
#include "engine/ui/kit_overlays.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_element.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "engine/ui/ui_text.h"

#include "engine/physics/physics_world.h"
#include "engine/render/render_system.h"

namespace warren {

namespace {

template <class... A>
std::string format(const char* f, A... a) {
    char line[160];
    std::snprintf(line, sizeof line, f, a...);
    return line;
}

ImU32 rgba(float r, float g, float b, float a) { return ImGui::GetColorU32(ImVec4(r, g, b, a)); }

bool finite_rect(const UIElement& e) {
    return std::isfinite(e.left) && std::isfinite(e.bottom) && std::isfinite(e.width) && std::isfinite(e.height);
}

// Top-left corner and size in ImGui units of a rect given in normalised
// units with the origin at the bottom-left of `area` (origin, size).
void place(const UIElement& e, ImVec2 origin, ImVec2 size, ImVec2& pos, ImVec2& extent) {
    pos = ImVec2(origin.x + e.left * size.x, origin.y + (1.0f - e.bottom - e.height) * size.y);
    extent = ImVec2(e.width * size.x, e.height * size.y);
}

}  // namespace

// Where the next flowing widget of a panel goes: `columns` to a row, rows
// one under the other from the top of the panel's inner area.
struct UiSystem::Flow {
    ImVec2 start;        // window-local
    float column_width;  // 0: natural width (auto-sized panels)
    int columns = 1;
    int column = 0;
    float x = 0, y = 0, row_height = 0;
};

UiSystem::UiSystem(Scene& scene) : scene_(scene) {
    scene.service<InputSystem>();  // the input samples first; make sure it is there
}
UiSystem::~UiSystem() = default;

// ---- registration -----------------------------------------------------------------

void UiSystem::add(UIElement& e) {
    for (const auto& r : elements_)
        if (r.get() == &e) return;
    elements_.push_back(Ref<UIElement>(e));
}

void UiSystem::remove(UIElement& e) {
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                   [&](const Ref<UIElement>& r) { return !r || r.get() == &e; }),
                    elements_.end());
}

void UiSystem::queue_click(UIButton& b) { clicks_.push_back(Ref<UIButton>(b)); }

bool UiSystem::covers(float x, float y) const {
    for (const UiRect& r : covered_)
        if (r.contains(x, y)) return true;
    return false;
}

// ---- the frame ------------------------------------------------------------------------

void UiSystem::begin_frame(Scene& scene) {
    const InputState& in = Input::of(scene);
    if (in.get_key_down(overlay_key)) overlay_visible_ = !overlay_visible_;
    const PauseAction action = pause_action_;
    pause_action_ = PauseAction::none;
    if (action == PauseAction::resume) resume();
    if (action == PauseAction::quit) request_quit();
    if (in.get_key_down(pause_key) && action == PauseAction::none) paused_ ? resume() : pause();
    if (clicks_.empty()) return;
    // A binding may press another button: that press waits for the next frame.
    clicks_running_.swap(clicks_);
    for (const Ref<UIButton>& r : clicks_running_)
        if (UIButton* b = r.get()) b->click();
    clicks_running_.clear();
}

void UiSystem::end_frame(Scene& scene) { stats_.add(scene.time().unscaled_delta(), scene.steps_last_frame()); }

void UiSystem::pause() {
    if (paused_) return;
    paused_ = true;
    scale_before_pause_ = scene_.time().scale();
    scene_.time().set_scale(0);
    hold_free_cursor();
}

void UiSystem::resume() {
    if (!paused_) return;
    paused_ = false;
    scene_.time().set_scale(scale_before_pause_);
    release_free_cursor();
}

void UiSystem::hold_free_cursor() {
    InputState& in = Input::of(scene_);
    if (free_cursor_holds_++ == 0) {
        saved_cursor_visible_ = in.cursor_visible();
        saved_cursor_lock_ = in.cursor_lock();
    }
    in.set_cursor_visible(true);
    in.set_cursor_lock(CursorLock::none);
}

void UiSystem::release_free_cursor() {
    if (free_cursor_holds_ == 0) return;
    if (--free_cursor_holds_ > 0) return;
    InputState& in = Input::of(scene_);
    in.set_cursor_visible(saved_cursor_visible_);
    in.set_cursor_lock(saved_cursor_lock_);
}

// ---- drawing ------------------------------------------------------------------------------

void UiSystem::build_imgui() {
    if (!ImGui::GetCurrentContext()) return;
    covered_.clear();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (!(display.x > 0) || !(display.y > 0)) return;

    draw_touch_controls(display.x, display.y);

    // Panels in the order they were enabled, a panel inside another after
    // (over) the one it is in; then the widgets that stand alone.
    panels_scratch_.clear();
    for (const auto& r : elements_)
        if (auto* p = dynamic_cast<UIPanel*>(r.get()))
            if (p->shown() && finite_rect(*p)) panels_scratch_.push_back(p);
    depth_scratch_.resize(panels_scratch_.size());
    for (size_t i = 0; i < panels_scratch_.size(); ++i) {
        int d = 0;
        for (const UIPanel* q = panels_scratch_[i]->panel(); q; q = q->panel()) ++d;
        depth_scratch_[i] = d;
    }
    for (int depth = 0, drawn = 0; drawn < static_cast<int>(panels_scratch_.size()); ++depth)
        for (size_t i = 0; i < panels_scratch_.size(); ++i)
            if (depth_scratch_[i] == depth) {
                draw_panel(*panels_scratch_[i], display.x, display.y);
                ++drawn;
            }
    panels_scratch_.clear();

    for (const auto& r : elements_) {
        UIElement* e = r.get();
        if (!e || dynamic_cast<UIPanel*>(e) || e->panel() || !e->shown() || !finite_rect(*e)) continue;
        draw_standalone(*e, display.x, display.y);
    }

    draw_ads(scene_, covered_);  // over the menus; the pause menu stays usable over an ad
    if (overlay_visible_) draw_overlay();
    if (paused_) draw_pause_menu();
}

void UiSystem::cover_last_item() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    covered_.push_back({a.x / display.x, a.y / display.y, b.x / display.x, b.y / display.y});
}

// Each enabled control adds its shapes, the last enabled on top.
void UiSystem::draw_touch_controls(float display_w, float display_h) {
    const InputSystem* input = scene_.find_service<InputSystem>();
    if (!input) return;
    control_shapes_.begin(input->state().screen_size(), {display_w, display_h}, ImGui::GetFontSize());
    for (const Ref<TouchControl>& r : input->controls()) {
        const TouchControl* c = r.get();
        if (!c || !c->is_active_and_enabled() || !c->shown()) continue;
        control_shapes_.set_layer(ShapeLayer::under);
        control_shapes_.set_opacity(c->opacity());
        c->draw(control_shapes_);
    }
    draw_control_shapes(control_shapes_);
}

void UiSystem::draw_panel(UIPanel& p, float display_w, float display_h) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing;
    if (p.title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    if (!p.background) flags |= ImGuiWindowFlags_NoBackground;
    if (p.has_rect()) {
        ImVec2 pos, size;
        place(p, ImVec2(0, 0), ImVec2(display_w, display_h), pos, size);
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    } else {
        // Sized to its content, its bottom-left corner at (left, bottom).
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowPos(ImVec2(p.left * display_w, (1.0f - p.bottom) * display_h), ImGuiCond_Always, ImVec2(0, 1));
    }
    const float alpha = std::isfinite(p.background_alpha) ? std::clamp(p.background_alpha, 0.0f, 1.0f) : 1.0f;
    const Vector3 c = p.background_color;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(c.x, c.y, c.z, alpha));

    // ### keeps the window's identity when its title changes; the handle slot
    // is reused after a panel is freed, so ImGui's list of windows stays small.
    char name[256];
    std::snprintf(name, sizeof name, "%s###ui_panel_%u", p.title.c_str(), p.handle_index());
    ImGui::Begin(name, nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());  // over what was drawn before it
    if (p.background) {
        const ImVec2 a = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
        covered_.push_back({a.x / display_w, a.y / display_h, (a.x + s.x) / display_w, (a.y + s.y) / display_h});
    }
    Flow flow;
    flow.start = ImGui::GetCursorPos();
    flow.columns = UIPanel::k_columns_rule.apply(p.columns, 1);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    flow.column_width =
        p.has_rect() ? std::max(1.0f, (ImGui::GetContentRegionAvail().x - spacing * static_cast<float>(flow.columns - 1)) /
                                          static_cast<float>(flow.columns))
                     : 0.0f;
    draw_children(p.game_object(), p, flow);
    ImGui::End();
    ImGui::PopStyleColor();
}

// The widgets of `p` in hierarchy order: those on its own object, then its
// children's, depth first, leaving out the subtrees of other panels.
void UiSystem::draw_children(GameObject& o, UIPanel& p, Flow& flow) {
    if (!o.active_in_hierarchy()) return;
    for (const auto& comp : o.components()) {
        auto* w = dynamic_cast<UIElement*>(comp.get());
        if (!w || dynamic_cast<UIPanel*>(w) || !w->is_active_and_enabled() || !finite_rect(*w)) continue;
        place_widget(*w, flow);
    }
    for (Transform* child : o.transform().children()) {
        GameObject& co = child->game_object();
        if (co.get_component<UIPanel>()) continue;
        draw_children(co, p, flow);
    }
}

void UiSystem::place_widget(UIElement& w, Flow& flow) {
    ImGui::PushID(static_cast<int>(w.handle_index()));
    if (w.has_rect()) {
        const ImVec2 lo = ImGui::GetWindowContentRegionMin(), hi = ImGui::GetWindowContentRegionMax();
        ImVec2 pos, size;
        place(w, lo, ImVec2(hi.x - lo.x, hi.y - lo.y), pos, size);
        ImGui::SetCursorPos(pos);
        draw_widget(w, size.x, size.y);
    } else {
        if (flow.column == 0) flow.x = 0;
        ImGui::SetCursorPos(ImVec2(flow.start.x + flow.x, flow.start.y + flow.y));
        draw_widget(w, flow.column_width, 0);
        const ImVec2 item = ImGui::GetItemRectSize();
        const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
        flow.row_height = std::max(flow.row_height, item.y);
        flow.x += (flow.column_width > 0 ? flow.column_width : item.x) + spacing.x;
        if (++flow.column >= flow.columns) {
            flow.column = 0;
            flow.y += flow.row_height + spacing.y;
            flow.row_height = 0;
        }
    }
    ImGui::PopID();
}

void UiSystem::draw_standalone(UIElement& e, float display_w, float display_h) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing;
    ImVec2 pos, size;
    if (e.has_rect()) {
        place(e, ImVec2(0, 0), ImVec2(display_w, display_h), pos, size);
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    } else {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowPos(ImVec2(e.left * display_w, (1.0f - e.bottom) * display_h), ImGuiCond_Always, ImVec2(0, 1));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    char name[64];
    std::snprintf(name, sizeof name, "###ui_widget_%u", e.handle_index());
    ImGui::Begin(name, nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PushID(static_cast<int>(e.handle_index()));
    draw_widget(e, size.x, size.y);
    ImGui::PopID();
    ImGui::End();
    ImGui::PopStyleVar();
}

// At the cursor, `width` x `height` (0: natural size).
void UiSystem::draw_widget(UIElement& w, float width, float height) {
    if (auto* b = dynamic_cast<UIButton*>(&w)) {
        if (!b->interactable) ImGui::BeginDisabled();
        if (ImGui::Button(b->label.c_str(), ImVec2(width, height))) queue_click(*b);
        if (!b->interactable) ImGui::EndDisabled();
        cover_last_item();
    } else if (auto* s = dynamic_cast<UISlider*>(&w)) {
        // The label sits inside the bar with the value; '%' in it is printed as is.
        format_scratch_.clear();
        for (char ch : s->label) {
            format_scratch_ += ch;
            if (ch == '%') format_scratch_ += '%';
        }
        if (!s->label.empty()) format_scratch_ += ": ";
        format_scratch_ += s->whole_numbers ? "%.0f" : "%.2f";
        ImGui::SetNextItemWidth(width > 0 ? width : ImGui::GetFontSize() * 14.0f);
        float v = s->value;
        if (ImGui::SliderFloat("##slider", &v, s->lowest(), s->highest(), format_scratch_.c_str(),
                               ImGuiSliderFlags_AlwaysClamp))
            s->set_value(v);
        cover_last_item();
    } else if (auto* t = dynamic_cast<UIText*>(&w)) {
        const float scale = UIText::k_font_scale_rule.apply(t->font_scale, 1.0f);
        ImGui::SetWindowFontScale(scale);
        const Vector3 c = t->color;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.x, c.y, c.z, 1));
        // With a width it wraps and aligns inside it; without one (a panel
        // sized to its content) it keeps its natural width.
        const ImVec2 at = ImGui::GetCursorPos();
        float offset = 0;
        if (width > 0) {
            const ImVec2 text = ImGui::CalcTextSize(t->text.c_str(), nullptr, false, width);
            if (t->align == TextAlign::center) offset = std::max(0.0f, (width - text.x) * 0.5f);
            if (t->align == TextAlign::right) offset = std::max(0.0f, width - text.x);
        }
        ImGui::SetCursorPos(ImVec2(at.x + offset, at.y));
        ImGui::PushTextWrapPos(width > 0 ? at.x + width : -1.0f);
        ImGui::TextUnformatted(t->text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::SetWindowFontScale(1.0f);
    }
}

void UiSystem::draw_overlay() {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    // The top-right corner: menus tend to sit on the left.
    const float margin = ImGui::GetFontSize() * 0.6f;
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - margin, margin), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("###ui_frame_overlay", nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    for (const std::string& line : overlay_lines()) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
}

// The game dimmed behind it, a small window in the middle with the two buttons.
void UiSystem::draw_pause_menu() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), display, rgba(0, 0, 0, 0.45f));
    covered_.push_back({0, 0, 1, 1});  // every press is the menu's while it shows

    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Paused###ui_pause_menu", nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 button(ImGui::GetFontSize() * 10.0f, ImGui::GetFontSize() * 2.2f);
    if (ImGui::Button("Resume", button)) pause_action_ = PauseAction::resume;
    cover_last_item();
    if (ImGui::Button("Quit", button)) pause_action_ = PauseAction::quit;
    cover_last_item();
    ImGui::End();
}

std::vector<std::string> UiSystem::overlay_lines() const {
    std::vector<std::string> out;
    out.push_back(format("%.1f fps  (median of %d frames)", static_cast<double>(stats_.median_fps()), stats_.count()));
    out.push_back(format("frame %.2f ms  (longest %.2f ms)", stats_.median_frame_seconds() * 1000.0,
                         stats_.longest_frame_seconds() * 1000.0));
    out.push_back(format("physics steps: %d this frame, %.2f a frame, %.1f ms each", stats_.last_steps(),
                         static_cast<double>(stats_.mean_steps()), scene_.time().fixed_delta() * 1000.0));
    if (const PhysicsWorld* w = scene_.find_service<PhysicsWorld>()) {
        const PhysicsBodyCount n = w->body_count();
        out.push_back(format("bodies %d (%d asleep), static colliders %d, triggers %d, characters %d", n.rigid_bodies,
                             n.sleeping, n.static_colliders, n.triggers, n.characters));
    }
    // Only where something draws: headless runs gather no frames.
    if (const RenderSystem* rs = scene_.find_service<RenderSystem>(); rs && rs->backend()) {
        const DrawList& last = rs->last_draw_list();
        const DrawQuality& q = last.quality;
        const bool automatic = rs->quality_setting() == RenderQuality::automatic;
        out.push_back(format("render quality %s%s, %.0f%% resolution (%d x %d), shadow taps %d, lights per surface %d",
                             render_quality_name(q.level), automatic ? " (auto)" : "",
                             static_cast<double>(q.resolution_scale) * 100.0,
                             static_cast<int>(std::lround(static_cast<float>(last.width) * q.resolution_scale)),
                             static_cast<int>(std::lround(static_cast<float>(last.height) * q.resolution_scale)),
                             q.shadow_taps, q.max_lights));
    }
    out.push_back(format("scene objects %zu", scene_.object_count()));
    return out;
}

}  // namespace warren
