// The touch HUD's controls: shown only to touch players, placed by the
// player's options inside the safe area, sized in millimetres; floating
// move pads, toggles, a button shown while the crosshair is on a tagged
// body (a real physics world), look areas under the other controls, and the
// look sensitivities and invert the player sets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/input/control_draw_list.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_hud.h"
#include "engine/input/touch_pad.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

constexpr float k_dt = 0.02f;

// A 1000 x 500 screen at 10 px/mm with a HUD root; controls go under it
// (or beside it, outside any HUD).
struct HudFixture : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    GameObject& root = scene.create_object("HUD");
    TouchHud& hud = root.add_component<TouchHud>();

    HudFixture() {
        input.set_screen_size(1000, 500);
        input.set_pixels_per_mm(10);
    }
    TouchButton& button(const char* name, ScreenRect r, const char* key, GameObject* parent = nullptr) {
        TouchButton& b = scene.create_object(name, parent ? parent : &root).add_component<TouchButton>();
        b.left = r.left;
        b.bottom = r.bottom;
        b.width = r.width;
        b.height = r.height;
        b.key = key;
        return b;
    }
    void finger(int64_t id, TouchPhase phase, Vector2 at) { input.push_finger(id, phase, at.x, at.y); }
    void tap(int64_t id, Vector2 at) {
        finger(id, TouchPhase::began, at);
        frames(1);
        finger(id, TouchPhase::ended, at);
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }
    bool held(Key k) const { return input.state().get_key(k); }
};

// Hidden until a finger lands (the mouse standing in for one does not
// count), at once on a touch device, always when the HUD is not touch-only;
// a hidden control takes no finger and holds no key.
TEST_F(HudFixture, TouchOnlyControlsShowAfterTheFirstFingerOrOnATouchDevice) {
    struct Case {
        const char* what;
        bool touch_only, touch_device;
        int64_t first_finger;  // lands on the button, then lifts
        bool shown_before, held_on_first, shown_after;
    } cases[] = {
        {"desktop, the mouse as a finger", true, false, k_mouse_finger_id, false, false, false},
        {"desktop, a real finger", true, false, 7, false, true, true},
        {"touch device", true, true, k_mouse_finger_id, true, true, true},
        {"not touch-only", false, false, k_mouse_finger_id, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        InputSystem& in = s.service<InputSystem>();
        in.set_screen_size(1000, 500);
        in.set_touch_device(c.touch_device);
        GameObject& r = s.create_object("HUD");
        r.add_component<TouchHud>().touch_only = c.touch_only;
        TouchButton& b = s.create_object("Reload", &r).add_component<TouchButton>();
        b.left = 0.1f, b.bottom = 0.1f, b.width = 0.1f, b.height = 0.2f, b.key = "R";
        TouchButton& outside = s.create_object("Outside").add_component<TouchButton>();
        outside.left = 0.5f;
        s.frame(k_dt);
        EXPECT_EQ(b.shown(), c.shown_before);
        EXPECT_TRUE(outside.shown()) << "a control outside a HUD always shows";
        in.push_finger(c.first_finger, TouchPhase::began, 150, 100);
        s.frame(k_dt);
        EXPECT_EQ(in.state().get_key(Key::r), c.held_on_first) << "the first finger works the control it lands on";
        in.push_finger(c.first_finger, TouchPhase::ended, 150, 100);
        s.frame(k_dt);
        EXPECT_EQ(b.shown(), c.shown_after);
        EXPECT_FALSE(in.state().get_key(Key::r));
    }
}

// Grown to the least size in millimetres, scaled about the centre, mirrored,
// kept inside the safe area; without a HUD only the least size applies.
TEST_F(HudFixture, PlacesFollowTheOptionsTheDensityAndTheSafeArea) {
    struct Case {
        const char* what;
        bool in_hud;
        InputOptions options;
        ScreenInsets insets;
        float min_mm;
        ScreenRect expect;
    } cases[] = {
        {"as authored", true, {}, {}, 0, {0.1f, 0.2f, 0.1f, 0.2f}},
        {"100 px is more than 9 mm at 10 px/mm", true, {}, {}, 9, {0.1f, 0.2f, 0.1f, 0.2f}},
        {"12 mm grows about the centre", true, {}, {}, 12, {0.09f, 0.18f, 0.12f, 0.24f}},
        {"mirrored", true, {.hud_mirrored = true}, {}, 0, {0.8f, 0.2f, 0.1f, 0.2f}},
        {"twice the size", true, {.hud_scale = 2}, {}, 0, {0.05f, 0.1f, 0.2f, 0.4f}},
        {"half the size", true, {.hud_scale = 0.5f}, {}, 0, {0.125f, 0.25f, 0.05f, 0.1f}},
        {"a notch on the left pushes it right", true, {}, {.left = 150}, 0, {0.15f, 0.2f, 0.1f, 0.2f}},
        {"mirrored against a notch on the right", true, {.hud_mirrored = true}, {.right = 150}, 0, {0.75f, 0.2f, 0.1f, 0.2f}},
        {"a rounded bottom edge", true, {}, {.bottom = 150}, 0, {0.1f, 0.3f, 0.1f, 0.2f}},
        {"outside a HUD: options ignored", false, {.hud_mirrored = true, .hud_scale = 2}, {.left = 150}, 0, {0.1f, 0.2f, 0.1f, 0.2f}},
        {"outside a HUD: the least size still holds", false, {}, {}, 12, {0.09f, 0.18f, 0.12f, 0.24f}},
    };
    GameObject& lone = scene.create_object("Lone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input.set_options(c.options);
        input.set_safe_area(c.insets);
        TouchButton& b = button(c.what, {0.1f, 0.2f, 0.1f, 0.2f}, "R", c.in_hud ? &root : &lone);
        b.min_size_mm = c.min_mm;
        const ScreenRect r = b.rect({1000, 500});
        EXPECT_NEAR(r.left, c.expect.left, 1e-4f);
        EXPECT_NEAR(r.bottom, c.expect.bottom, 1e-4f);
        EXPECT_NEAR(r.width, c.expect.width, 1e-4f);
        EXPECT_NEAR(r.height, c.expect.height, 1e-4f);
        // A finger goes where the control is drawn.
        const Vector2 middle{(r.left + r.width * 0.5f) * 1000, (r.bottom + r.height * 0.5f) * 500};
        EXPECT_TRUE(b.contains(middle, {1000, 500}));
        b.game_object().set_active(false);
    }
}

// The density a run assumes is said once; a told density is used as it is.
TEST(HudDensity, AnUntoldDensityIsAssumedAndSaidOnce) {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    LogCapture log;
    EXPECT_NEAR(input.density(), 160 / 25.4f, 1e-4f);
    EXPECT_NEAR(input.density(), 160 / 25.4f, 1e-4f);
    EXPECT_EQ(log.count("input: assuming 6.3 px/mm (160 dpi)"), 1u) << log.text();
    input.set_pixels_per_mm(17.3f);
    EXPECT_FLOAT_EQ(input.density(), 17.3f);
    input.set_pixels_per_mm(std::nanf(""));
    EXPECT_FLOAT_EQ(input.density(), 17.3f) << "a NaN density is refused";
}

// A floating pad comes to the thumb anywhere in its area, reads from there,
// and goes back to rest when the thumb lifts; mirrored, its area is too.
TEST_F(HudFixture, AFloatingStickComesToTheThumbAndGoesBackToRest) {
    hud.touch_only = false;
    Joystick& stick = scene.create_object("Stick", &root).add_component<Joystick>();
    stick.center_x = 0.15f, stick.center_y = 0.3f, stick.radius = 0.2f;  // 100 px
    stick.floating = true;
    stick.area_left = 0, stick.area_bottom = 0, stick.area_width = 0.4f, stick.area_height = 0.8f;
    stick.up_key = "W";
    frames(1);
    const Vector2 rest = stick.center_pixels({1000, 500});
    EXPECT_NEAR(rest.x, 150, 1e-3f);

    const Vector2 land{330, 330};  // in the area, far outside the pad at rest
    finger(1, TouchPhase::began, land);
    frames(1);
    EXPECT_TRUE(stick.is_held());
    EXPECT_NEAR(stick.center_pixels({1000, 500}).x, 330, 1e-3f) << "the pad is under the thumb";
    EXPECT_NEAR(stick.vertical(), 0, 1e-5f) << "where it lands is the centre";
    finger(1, TouchPhase::moved, land + Vector2{0, 60});
    frames(1);
    EXPECT_NEAR(stick.vertical(), 0.6f, 1e-4f);
    EXPECT_TRUE(held(Key::w));
    finger(1, TouchPhase::ended, land + Vector2{0, 60});
    frames(1);
    EXPECT_FALSE(stick.is_held());
    EXPECT_NEAR(stick.center_pixels({1000, 500}).x, rest.x, 1e-3f) << "back to rest";
    EXPECT_FALSE(held(Key::w));

    // Outside the area and the pad: not the stick's.
    finger(2, TouchPhase::began, {600, 250});
    frames(1);
    EXPECT_FALSE(stick.is_held());
    finger(2, TouchPhase::ended, {600, 250});
    frames(1);

    // Left-handed: the area is on the right.
    input.set_options({.hud_mirrored = true});
    finger(3, TouchPhase::began, {1000 - 330, 330});
    frames(1);
    EXPECT_TRUE(stick.is_held());
    finger(3, TouchPhase::ended, {1000 - 330, 330});
    frames(1);
    finger(4, TouchPhase::began, land);
    frames(1);
    EXPECT_FALSE(stick.is_held()) << "the left side is no longer its area";
}

// The move stick's radius in millimetres: 2 cm under the thumb however the
// screen is sized, but never more than 0.45 of its height.
TEST_F(HudFixture, AStickKeepsItsRadiusInMillimetres) {
    Joystick& stick = scene.create_object("Stick", &root).add_component<Joystick>();
    stick.radius = 0.1f;  // 50 px
    stick.radius_mm = 20;
    EXPECT_NEAR(stick.radius_pixels({1000, 500}), 200, 1e-3f);
    input.set_pixels_per_mm(30);
    EXPECT_NEAR(stick.radius_pixels({1000, 500}), 225, 1e-3f) << "at most 0.45 of the height";
    stick.radius_mm = 0;
    EXPECT_NEAR(stick.radius_pixels({1000, 500}), 50, 1e-3f);
}

// Each tap flips a toggle; its key is held while it is on.
TEST_F(HudFixture, AToggleHoldsItsKeyFromOneTapToTheNext) {
    hud.touch_only = false;
    TouchButton& aim = button("Aim", {0.7f, 0.1f, 0.1f, 0.2f}, "Fire2");
    aim.toggle = true;
    const Vector2 at{750, 100};
    frames(1);
    tap(1, at);
    EXPECT_TRUE(aim.on());
    frames(20);
    EXPECT_TRUE(input.state().get_button("Fire2")) << "held after the finger lifted";
    tap(2, at);
    EXPECT_FALSE(aim.on());
    EXPECT_FALSE(input.state().get_button("Fire2"));
    // A scripted press flips it as a finger does.
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [{"frame": 0, "button": {"/HUD/Aim": "press"}}]})", "tap.json", script, &error))
        << error;
    input.set_script(script);
    frames(1);
    EXPECT_TRUE(aim.on());
    aim.game_object().set_active(false);
    EXPECT_FALSE(aim.on()) << "taken off the screen, it lets go";
}

// The player's sensitivities and invert, on the mouse and on a look area;
// what a script holds is taken as it is.
TEST_F(HudFixture, LookSensitivitiesAndInvertApplyToTheMouseAndTheLookAreas) {
    hud.touch_only = false;
    TouchPad& pad = scene.create_object("Look", &root).add_component<TouchPad>();
    pad.look = true;
    struct Case {
        const char* what;
        InputOptions options;
        Vector2 mouse, pad_expect_sign;
        float mouse_x, mouse_y;  // from 10 px right and 10 px up of the mouse
    } cases[] = {
        {"as it is", {}, {}, {1, 1}, 1, 1},
        {"mouse twice", {.mouse_look = 2}, {}, {1, 1}, 2, 2},
        {"inverted", {.invert_look = true}, {}, {1, -1}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input.set_options(c.options);
        input.push_mouse_motion(10, 10);
        frames(1);
        EXPECT_NEAR(input.state().get_axis("Mouse X"), c.mouse_x, 1e-5f);
        EXPECT_NEAR(input.state().get_axis("Mouse Y"), c.mouse_y, 1e-5f);
    }
    // The touch sensitivity scales a look area's drag, not the mouse's.
    const auto drag = [&](float touch_look, bool invert) {
        input.set_options({.touch_look = touch_look, .invert_look = invert});
        finger(1, TouchPhase::began, {700, 250});
        frames(1);
        finger(1, TouchPhase::moved, {710, 260});
        frames(1);
        const Vector2 v{input.state().get_axis("Mouse X"), input.state().get_axis("Mouse Y")};
        finger(1, TouchPhase::ended, {710, 260});
        frames(1);
        return v;
    };
    const Vector2 one = drag(1, false), half = drag(0.5f, false), inverted = drag(1, true);
    EXPECT_GT(one.x, 0);
    EXPECT_NEAR(half.x, one.x * 0.5f, 1e-4f);
    EXPECT_NEAR(half.y, one.y * 0.5f, 1e-4f);
    EXPECT_NEAR(inverted.y, -one.y, 1e-4f);
    EXPECT_NEAR(inverted.x, one.x, 1e-4f);
    // A script's held axis is not the player's mouse.
    ScriptedInput script;
    std::string error;
    ASSERT_TRUE(ScriptedInput::parse(R"({"steps": [{"frame": 0, "axis": {"Mouse Y": 0.5}}]})", "held.json", script, &error)) << error;
    input.set_script(script);
    frames(1);
    EXPECT_NEAR(input.state().get_axis("Mouse Y"), 0.5f, 1e-5f);
}

// A look area that stays under: the buttons lying on it take their fingers
// whichever was enabled first; elsewhere the area looks.
TEST_F(HudFixture, ALookAreaStaysUnderTheButtonsOnIt) {
    hud.touch_only = false;
    TouchButton& fire = button("Fire", {0.8f, 0.2f, 0.1f, 0.2f}, "Fire1");
    TouchPad& pad = scene.create_object("Look", &root).add_component<TouchPad>();  // enabled last
    pad.under = true;
    pad.look = true;
    frames(1);
    ASSERT_EQ(input.controls().front().get(), &pad) << "listed (and drawn) first";
    finger(1, TouchPhase::began, {850, 150});
    frames(1);
    EXPECT_TRUE(fire.pressed());
    EXPECT_FALSE(pad.is_held());
    finger(2, TouchPhase::began, {600, 300});
    frames(1);
    EXPECT_TRUE(pad.is_held());
}

// A drag of the thumb on a look-enabled pad turns the view as it deflects,
// from the frame after it first leans (the lean that catches a body leaves
// the crosshair where it was).
TEST_F(HudFixture, AnAimPadWithLookTurnsTheViewAsItIsDragged) {
    hud.touch_only = false;
    Joystick& aim = scene.create_object("Aim", &root).add_component<Joystick>();
    aim.center_x = 0.8f, aim.center_y = 0.4f, aim.radius = 0.2f;
    aim.look = true;
    finger(1, TouchPhase::began, {800, 200});
    frames(1);
    EXPECT_FLOAT_EQ(input.state().get_axis("Mouse X"), 0);
    finger(1, TouchPhase::moved, {830, 200});
    frames(1);
    EXPECT_GT(aim.horizontal(), 0.25f);
    EXPECT_FLOAT_EQ(input.state().get_axis("Mouse X"), 0) << "the first lean only leans";
    finger(1, TouchPhase::moved, {850, 200});
    frames(1);
    EXPECT_GT(input.state().get_axis("Mouse X"), 0) << "then the same thumb turns the view";
    aim.look = false;
    finger(1, TouchPhase::moved, {860, 200});
    frames(1);
    EXPECT_FLOAT_EQ(input.state().get_axis("Mouse X"), 0);
}

// The mouse standing in for a finger turns the view by its own motion; a
// look area, a look button or a look pad it drags adds nothing on top.
TEST_F(HudFixture, TheMouseAsAFingerTurnsTheViewOnlyOnce) {
    hud.touch_only = false;
    TouchPad& pad = scene.create_object("Look", &root).add_component<TouchPad>();
    pad.left = 0.5f, pad.width = 0.2f, pad.look = true;
    TouchButton& fire = button("Fire", {0.75f, 0.1f, 0.1f, 0.2f}, "Fire1");
    fire.look = true;
    Joystick& aim = scene.create_object("Aim", &root).add_component<Joystick>();
    aim.center_x = 0.9f, aim.center_y = 0.7f, aim.radius = 0.2f, aim.look = true;
    const Vector2 on[] = {{600, 250}, {800, 100}, {900, 350}};
    for (const Vector2 at : on) {
        SCOPED_TRACE(at.x);
        for (int64_t id : {k_mouse_finger_id, int64_t{4}}) {
            finger(id, TouchPhase::began, at);
            frames(1);
            for (int i = 1; i <= 3; ++i) {
                finger(id, TouchPhase::moved, at + Vector2{10.0f * i, 0});
                if (id == k_mouse_finger_id) input.push_mouse_motion(10, 0);
                frames(1);
            }
            const float x = input.state().get_axis("Mouse X");
            if (id == k_mouse_finger_id) EXPECT_NEAR(x, 1.0f, 1e-5f) << "the mouse's own 10 px";
            else EXPECT_GT(x, 0) << "a finger looks";
            finger(id, TouchPhase::ended, at + Vector2{30, 0});
            frames(2);
        }
    }
}

// Shown only while the main camera's centre ray meets a body with the tag,
// near enough; hidden, a finger on it goes to the control beneath.
TEST_F(HudFixture, AUseButtonShowsOnlyWhileTheCrosshairIsOnATaggedBody) {
    hud.touch_only = false;
    PhysicsWorld::of(scene);
    GameObject& camera = scene.create_object("Camera");
    camera.set_tag("MainCamera");  // at the origin, looking along +z
    GameObject& box = scene.create_object("Pickup");
    box.transform().set_position({0, 0, 2});
    box.add_component<BoxCollider>().set_size({0.5f, 0.5f, 0.5f});
    TouchPad& pad = scene.create_object("Look", &root).add_component<TouchPad>();
    pad.under = true;
    TouchButton& use = button("Use", {0.6f, 0.4f, 0.1f, 0.2f}, "E");
    use.show_on_aim_tag = "eq";
    struct Case {
        const char* what;
        const char* tag;
        float distance;
        Vector3 box_at;
        bool shown;
    } cases[] = {
        {"on a pickup", "eq", 4, {0, 0, 2}, true},
        {"on something else", "stone", 4, {0, 0, 2}, false},
        {"too far", "eq", 1.5f, {0, 0, 2}, false},
        {"the crosshair beside it", "eq", 4, {2, 0, 2}, false},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.set_tag(c.tag);
        box.transform().set_position(c.box_at);
        use.show_on_aim_distance = c.distance;
        frames(2);
        EXPECT_EQ(use.shown(), c.shown);
        finger(id, TouchPhase::began, {650, 250});
        frames(1);
        EXPECT_EQ(held(Key::e), c.shown);
        EXPECT_EQ(pad.is_held(), !c.shown) << "a hidden button lets the finger through";
        finger(id, TouchPhase::ended, {650, 250});
        frames(1);
        ++id;
    }
}

// A button that needs a keyboard is drawn as unavailable on a touch device
// and does nothing there; elsewhere it works.
TEST_F(HudFixture, AButtonThatNeedsAKeyboardIsUnavailableOnATouchDevice) {
    hud.touch_only = false;
    TouchButton& gun = button("Gravity Gun", {0.1f, 0.8f, 0.2f, 0.15f}, "Alpha3");
    gun.needs_keyboard = true;
    gun.label = "3  GRAVITY (E)";
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch device" : "desktop");
        input.set_touch_device(touch);
        finger(1, TouchPhase::began, {200, 440});
        frames(1);
        EXPECT_EQ(held(Key::alpha3), !touch);
        EXPECT_EQ(gun.unavailable(), touch);
        ControlDrawList list;
        list.begin({1000, 500}, {1000, 500}, 20);
        gun.draw(list);
        bool said = false;
        for (const ControlShape& s : list.shapes()) said = said || list.text_of(s) == "needs keyboard";
        EXPECT_EQ(said, touch);
        finger(1, TouchPhase::ended, {200, 440});
        frames(1);
    }
}

// The label sits in the middle of the box, and the player's opacity dims
// every shape of a control under a HUD.
TEST_F(HudFixture, ALabelIsCentredAndTheOpacityDimsTheShapes) {
    TouchButton& b = button("Jump", {0.8f, 0.5f, 0.1f, 0.2f}, "Space");
    b.label = "JUMP";
    input.set_options({.hud_opacity = 0.5f});
    ControlDrawList list;
    list.begin({1000, 500}, {500, 250}, 16);  // display units half the pixels
    list.set_opacity(b.opacity());
    b.draw(list);
    const ControlShape* text = nullptr;
    const ControlShape* fill = nullptr;
    for (const ControlShape& s : list.shapes()) {
        if (s.kind == ControlShape::Kind::text) text = &s;
        if (s.kind == ControlShape::Kind::fill_rect) fill = &s;
    }
    ASSERT_TRUE(text && fill);
    EXPECT_EQ(list.text_of(*text), "JUMP");
    // The box is x 400..450, y (from the top) 75..125 in display units.
    EXPECT_NEAR(text->a.x, 425, 1e-3f);
    EXPECT_NEAR(text->a.y, 100, 1e-3f);
    EXPECT_NEAR(text->b.x, 0.5f, 1e-6f);
    EXPECT_NEAR(text->b.y, 0.5f, 1e-6f);
    EXPECT_NEAR(fill->color.a, 0.12f * 0.5f, 1e-5f);
    EXPECT_NEAR(text->color.a, 0.95f * 0.5f, 1e-5f);
}

}  // namespace
