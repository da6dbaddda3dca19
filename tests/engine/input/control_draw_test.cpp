// How the on-screen controls draw themselves: the shapes each gives, with no
// ImGui and no window. The screen is 1000 x 500 pixels and the display that
// draws it 2000 x 1000 units (a high-density screen), so a place that mixes
// the two shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/input/control_draw_list.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_layout.h"
#include "engine/input/touch_pad.h"
#include "engine/scene/scene.h"

using namespace warren;

namespace {

using Kind = ControlShape::Kind;
constexpr float k_font = 20;

struct DrawFixture : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    GameObject& hud = scene.create_object("Hud");
    ControlDrawList list;

    DrawFixture() { input.set_screen_size(1000, 500); }
    // What `c` draws this frame, as the menus would ask for it.
    const std::vector<ControlShape>& draw(const TouchControl& c) {
        list.begin({1000, 500}, {2000, 1000}, k_font);
        c.draw(list);
        return list.shapes();
    }
    void expect_box(const ControlShape& s, Vector2 a, Vector2 b, const char* what) {
        EXPECT_NEAR(s.a.x, a.x, 1e-3f) << what;
        EXPECT_NEAR(s.a.y, a.y, 1e-3f) << what;
        EXPECT_NEAR(s.b.x, b.x, 1e-3f) << what;
        EXPECT_NEAR(s.b.y, b.y, 1e-3f) << what;
    }
};

TEST_F(DrawFixture, AJoystickIsARingWithAKnobWhereItsValuePutsIt) {
    Joystick& pad = hud.add_component<Joystick>();
    pad.center_x = 0.2f;
    pad.center_y = 0.4f;
    pad.radius = 0.2f;  // 100 px, 200 units
    scene.frame(0.02f);
    std::vector<ControlShape> rest = draw(pad);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].kind, Kind::fill_circle);
    EXPECT_EQ(rest[1].kind, Kind::stroke_circle);
    EXPECT_EQ(rest[2].kind, Kind::fill_circle);
    // Centre (200, 200) px: (400, 600) units from the top-left.
    for (const ControlShape& s : rest) {
        EXPECT_NEAR(s.a.x, 400, 1e-3f);
        EXPECT_NEAR(s.a.y, 600, 1e-3f);
        EXPECT_EQ(s.layer, ShapeLayer::under);
    }
    EXPECT_NEAR(rest[0].size, 200, 1e-3f);
    EXPECT_NEAR(rest[2].size, 200 * 0.42f, 1e-3f);
    EXPECT_NEAR(rest[1].thickness, 3, 1e-4f) << "the outline follows the font: 0.15 of 20";

    pad.set_scripted_value(Vector2(1, 0));
    scene.frame(0.02f);
    const std::vector<ControlShape>& held = draw(pad);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_NEAR(held[2].a.x, 600, 1e-3f) << "the knob at the ring's right edge";
    EXPECT_NEAR(held[2].a.y, 600, 1e-3f);
    EXPECT_GT(held[0].color.a, rest[0].color.a) << "lighter while held";

    pad.radius = 0;
    EXPECT_TRUE(draw(pad).empty()) << "a pad of no size draws nothing";
}

TEST_F(DrawFixture, AButtonIsItsRectangleBrighterWhilePressed) {
    TouchButton& b = hud.add_component<TouchButton>();
    b.left = 0.8f;
    b.bottom = 0.1f;
    b.width = 0.1f;
    b.height = 0.2f;
    scene.frame(0.02f);
    const std::vector<ControlShape> up = draw(b);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].kind, Kind::fill_rect);
    EXPECT_EQ(up[1].kind, Kind::stroke_rect);
    // Top-left (0.8, 0.7) and bottom-right (0.9, 0.9) of the height from the top.
    expect_box(up[0], {1600, 700}, {1800, 900}, "the fill");
    expect_box(up[1], {1600, 700}, {1800, 900}, "the outline");
    EXPECT_NEAR(up[0].size, 40, 1e-3f) << "rounded by a fifth of its shorter side";

    b.script_hold(true);
    scene.frame(0.02f);
    ASSERT_TRUE(b.pressed());
    EXPECT_GT(draw(b)[0].color.a, up[0].color.a);
}

// A pad's outline shows when asked for, and gives way to the layout editor,
// which draws over everything: every control it places framed and named
// with its resize square, then the hint and the "Done" button, and nothing
// of itself or of the controls it does not place.
TEST_F(DrawFixture, WhileTheLayoutIsEditedTheEditorFramesEveryControlOverTheRest) {
    TouchPad& pad = scene.create_object("Look Pad", &hud).add_component<TouchPad>();
    Joystick& stick = scene.create_object("Move", &hud).add_component<Joystick>();
    TouchLayout& layout = hud.add_component<TouchLayout>();
    layout.load_on_start = false;  // nothing is read, and nothing written: no finger lets go of a control
    scene.frame(0.02f);

    EXPECT_TRUE(draw(pad).empty()) << "no outline asked for";
    pad.outline = true;
    const std::vector<ControlShape> outline = draw(pad);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].kind, Kind::stroke_rect);
    expect_box(outline[0], {1000, 0}, {2000, 1000}, "the right half");
    EXPECT_TRUE(draw(layout).empty()) << "the editor draws nothing until it edits";

    layout.begin_layout_edit();
    scene.frame(0.02f);
    EXPECT_TRUE(draw(pad).empty()) << "the editor frames the pad now";
    EXPECT_EQ(draw(stick).size(), 3u) << "a joystick still shows under the editor";

    const std::vector<ControlShape> shapes = draw(layout);
    std::vector<std::string> texts;
    for (const ControlShape& s : shapes) {
        EXPECT_EQ(s.layer, ShapeLayer::over);
        if (s.kind == Kind::text) texts.emplace_back(list.text_of(s));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Look Pad", "Move", "Drag a control to move it, its corner to resize it", "Done"}));
    ASSERT_FALSE(shapes.empty());
    expect_box(shapes[0], {0, 0}, {2000, 1000}, "the game dimmed");
    expect_box(shapes[1], {1000, 0}, {2000, 1000}, "the pad's frame where the pad is");

    // Not its own: another editor that took the fingers draws instead.
    TouchLayout& other = scene.create_object("Other").add_component<TouchLayout>();
    other.load_on_start = false;
    scene.frame(0.02f);
    other.begin_layout_edit();
    EXPECT_TRUE(draw(layout).empty());
    EXPECT_FALSE(draw(other).empty());
}

TEST(ControlDrawList, KeepsTheTextOfEveryShapeAndStartsEmptyEachFrame) {
    ControlDrawList list;
    list.begin({100, 100}, {100, 100}, 10);
    list.set_layer(ShapeLayer::over);
    list.text({1, 2}, "first", {}, 1.5f, {0.5f, 0});
    list.fill_rect({{0, 0}, {1, 1}}, {});
    list.text({3, 4}, "", {});
    list.text({5, 6}, "third", {});
    ASSERT_EQ(list.shapes().size(), 4u);
    EXPECT_EQ(list.text_of(list.shapes()[0]), "first");
    EXPECT_EQ(list.text_of(list.shapes()[1]), "") << "a rectangle has none";
    EXPECT_EQ(list.text_of(list.shapes()[2]), "");
    EXPECT_EQ(list.text_of(list.shapes()[3]), "third");
    EXPECT_EQ(list.shapes()[3].layer, ShapeLayer::over);
    list.begin({100, 100}, {100, 100}, 10);
    EXPECT_TRUE(list.shapes().empty());
    list.text({0, 0}, "x", {});
    EXPECT_EQ(list.shapes()[0].layer, ShapeLayer::under) << "a frame starts under the menus";
}

}  // namespace
