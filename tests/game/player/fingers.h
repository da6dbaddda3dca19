#pragma once
// Two thumbs on the touch HUD, for tests that play a level by fingers alone
// (no key, no mouse). Every finger goes where the scene says its control is
// (the control's own rectangle or pad on this screen), never to a fixed
// place. The left thumb works the move stick, the right one drags the look
// area, and taps go to buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_pad.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/player/polygon_fps_controller.h"

namespace warren::test {

class Fingers {
public:
    static constexpr float k_dt = 0.02f;

    explicit Fingers(Scene& scene) : scene_(scene), input_(scene.service<InputSystem>()) {}

    Vector2 screen() const { return input_.state().screen_size(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene_.frame(k_dt);
    }

    // The control on the object at `path` (a descendant path under the
    // HUD's copies, such as "/HUD/Weapons/TouchHudWeapons/Fire").
    template <class T>
    T& control(const std::string& path) {
        GameObject* o = scene_.find(path);
        T* c = o ? o->get_component<T>() : nullptr;
        if (!c) ADD_FAILURE() << "no " << T::static_type_name << " at " << path;
        return *c;
    }

    Vector2 middle(const TouchButton& b) const {
        const ScreenRect r = b.rect(screen());
        return {(r.left + r.width * 0.5f) * screen().x, (r.bottom + r.height * 0.5f) * screen().y};
    }

    // A tap on a button: down for `held` frames, then up.
    void tap(const TouchButton& b, int held = 2) {
        EXPECT_TRUE(b.shown()) << b.game_object().path() << " is hidden";
        const Vector2 at = middle(b);
        finger(k_tap, TouchPhase::began, at);
        frames(held);
        finger(k_tap, TouchPhase::ended, at);
        frames(1);
    }
    // A finger kept on a button (fire held) until lift_button().
    void press(const TouchButton& b) { finger(k_tap, TouchPhase::began, middle(b)); }
    void lift_button(const TouchButton& b) { finger(k_tap, TouchPhase::ended, middle(b)); }

    // The left thumb on the stick: it lands on the stick at rest and leans
    // `x`, `y` of its radius (up ahead); stop() lifts it.
    void lean(const Joystick& stick, float x, float y) {
        if (!stick_down_) {
            stick_centre_ = stick.center_pixels(screen());
            finger(k_stick, TouchPhase::began, stick_centre_);
            stick_down_ = true;
            frames(1);
        }
        const float r = stick.radius_pixels(screen());
        finger(k_stick, TouchPhase::moved, stick_centre_ + Vector2{x * r, y * r});
    }
    void stop(const Joystick& stick) {
        if (!stick_down_) return;
        finger(k_stick, TouchPhase::ended, stick_centre_);
        stick_down_ = false;
    }

    // The right thumb drags the look area by `by` pixels this frame. It lands
    // in the area's upper middle (free of buttons) and swipes again from
    // there when it has travelled a few centimetres.
    void drag_look(const TouchPad& look, Vector2 by) {
        if (!look_down_ || (look_at_ - look_start_).magnitude() > screen().y * 0.3f) {
            if (look_down_) {
                finger(k_look, TouchPhase::ended, look_at_);
                frames(1);
            }
            const ScreenRect r = look.rect(screen());
            look_start_ = look_at_ = {(r.left + r.width * 0.3f) * screen().x, (r.bottom + r.height * 0.75f) * screen().y};
            finger(k_look, TouchPhase::began, look_at_);
            look_down_ = true;
            frames(1);
        }
        look_at_ += by;
        finger(k_look, TouchPhase::moved, look_at_);
    }
    void lift_look() {
        if (!look_down_) return;
        finger(k_look, TouchPhase::ended, look_at_);
        look_down_ = false;
    }

    // One frame of turning the view `view` towards `target` by dragging the
    // look area: the drag for the angles still to go, at most `max_px` a
    // frame. `degrees_per_px` is what a pixel of drag turns. Returns the
    // angle still to go, degrees.
    float face(const TouchPad& look, const Transform& view, Vector3 target, float degrees_per_px, float max_px = 25) {
        const Vector3 f = view.forward();
        const Vector3 d = (target - view.position()).normalized();
        const float rad = 57.29578f;
        float yaw = (std::atan2(d.x, d.z) - std::atan2(f.x, f.z)) * rad;
        if (yaw > 180) yaw -= 360;
        if (yaw < -180) yaw += 360;
        const float pitch = (std::asin(std::clamp(d.y, -1.0f, 1.0f)) - std::asin(std::clamp(f.y, -1.0f, 1.0f))) * rad;
        const Vector2 px{std::clamp(yaw / degrees_per_px, -max_px, max_px), std::clamp(pitch / degrees_per_px, -max_px, max_px)};
        drag_look(look, px);
        return std::sqrt(yaw * yaw + pitch * pitch);
    }

    void finger(int64_t id, TouchPhase phase, Vector2 at) { input_.push_finger(id, phase, at.x, at.y); }

private:
    static constexpr int64_t k_stick = 1, k_look = 2, k_tap = 3;
    Scene& scene_;
    InputSystem& input_;
    bool stick_down_ = false, look_down_ = false;
    Vector2 stick_centre_, look_start_, look_at_;
};

// A shipped level with the touch HUD, for a test played by fingers: the
// player, its view, the HUD's move stick and look area, and how far a pixel
// of look drag turns the view (0.1 × sensitivity × 0.02 s × the
// controller's degrees a second: the look area's rate times Δt).
struct HudLevel : ::testing::Test {
    static constexpr const char* k_move = "/HUD/Move/TouchHudMove/";
    Scene scene;
    Fingers thumbs{scene};
    GameObject* player = nullptr;
    Transform* view = nullptr;
    polygon_fps_controller* pc = nullptr;
    Joystick* stick = nullptr;
    TouchPad* look = nullptr;
    float degrees_per_px = 0;

    // Loads `level` and finds the parts; a failure stops the test.
    void load(const char* level) {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        const LoadResult loaded = load_level_file(scene, level);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        player = scene.find("/Player");
        GameObject* v = scene.find("/Player/AimPivot/View");
        ASSERT_TRUE(player && v);
        view = &v->transform();
        pc = player->get_component<polygon_fps_controller>();
        ASSERT_NE(pc, nullptr);
        stick = &thumbs.control<Joystick>(std::string(k_move) + "Stick");
        look = &thumbs.control<TouchPad>(std::string(k_move) + "Look");
        degrees_per_px = 0.1f * look->sensitivity * 0.02f * pc->horizontal_speed;
    }
};

}  // namespace warren::test
