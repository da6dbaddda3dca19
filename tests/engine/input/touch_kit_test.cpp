// The rest of the touch-controls kit: the layout editor and its file, the
// touch pad and the frame-rate cap.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "engine/input/frame_rate_cap.h"
#include "engine/input/input_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/layout_file.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_hud.h"
#include "engine/input/touch_layout.h"
#include "engine/input/touch_pad.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/scene/time_settings.h"

using namespace warren;
namespace fs = std::filesystem;

namespace {

// Every frame in these tests advances by this 20 ms step. The values checked are positions, pixels
// per frame and counts, so no expected number is multiplied by it.
constexpr float k_dt = 0.02f;

// Counts how often a button's binding reaches it. KitScene finds the operation by the strings
// "Presses" and "Pressed", so the class name, the name given in reflect and the binding have to
// change together.
class Presses : public Component {
    WARREN_COMPONENT(Presses)
public:
    int count = 0;
    void Pressed() { ++count; }
    void reflect(Reflector& r) override { r.operation("Pressed", this, &Presses::Pressed); }
};

// A folder of its own for each test, gone afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs that run at the same time apart, and the test name
        // keeps the tests of one program apart. Two TempDirs alive in one test would share a
        // folder, and the second would empty the first.
        path = fs::path(::testing::TempDir()) / ("warren_kit_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which matters because an exception leaving a destructor ends the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Binary mode writes the bytes as given. The unnamed stream closes at the end of the statement, so
// the file is complete before the caller's next line reads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A 1000 x 500 screen; the move pad centred at (200, 200) px with a radius
// of 100 px, the fire button from (800, 50) to (900, 150) px, the look pad
// on the top right quarter, and the editor.
struct KitScene {
    // Has to stay the first member: input and ui below are initialised from it, and members are
    // initialised in the order they are declared.
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    GameObject& ui = scene.create_object("UI");
    Joystick* move = nullptr;
    TouchButton* fire = nullptr;
    TouchPad* look = nullptr;
    TouchLayout* layout = nullptr;
    Presses* presses = nullptr;

    explicit KitScene(const std::string& dir, const char* level = "test") {
        // The pixel positions in the tests rest on this size. Horizontal fractions count in widths
        // of 1000 px and vertical ones in heights of 500 px; the joystick's radius counts in
        // heights, so 0.2 is 100 px.
        input.set_screen_size(1000, 500);
        // Stays open until the constructor returns, so every component gets its fields while the
        // scene is still being built and before any frame runs.
        Scene::BuildScope build(scene);
        move = &scene.create_object("Move", &ui).add_component<Joystick>();
        move->center_x = 0.2f;
        move->center_y = 0.4f;
        move->radius = 0.2f;
        fire = &scene.create_object("Fire", &ui).add_component<TouchButton>();
        fire->left = 0.8f;
        fire->bottom = 0.1f;
        fire->width = 0.1f;
        fire->height = 0.2f;
        presses = &scene.create_object("Target").add_component<Presses>();
        Binding b;
        // The binding names its target in three steps: the object, the component on it and the
        // operation that component registered in reflect.
        b.target = Ref<GameObject>(presses->game_object());
        b.component = "Presses";
        b.operation = "Pressed";
        fire->on_press = {b};
        look = &scene.create_object("Look", &ui).add_component<TouchPad>();
        // One value serves all four because the pad starts at the middle of the screen and is half
        // as wide and half as high: x from 500 to 1000 px, y from 250 to 500 px.
        look->left = look->bottom = look->width = look->height = 0.5f;
        layout = &scene.create_object("Layout", &ui).add_component<TouchLayout>();
        // An explicit folder keeps the saved layout inside the test's TempDir; with an empty one
        // the path comes from the environment.
        layout->config_dir = dir;
        layout->level_key = level;
    }
    void finger(int64_t id, TouchPhase phase, float x, float y) { input.push_finger(id, phase, x, y); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }
    // One finger down at a, along to b, up: a frame each.
    void drag(int64_t id, Vector2 a, Vector2 b) {
        finger(id, TouchPhase::began, a.x, a.y);
        frame();
        finger(id, TouchPhase::moved, b.x, b.y);
        frame();
        finger(id, TouchPhase::ended, b.x, b.y);
        frame();
    }
    // Presses the middle of the Done button, found from its rectangle in screen fractions and
    // turned into pixels. A drag that ends where it began is a tap, and finger 99 is an id the
    // tests use nowhere else.
    void tap_done() {
        const ScreenRect d = layout->done_rect();
        const Vector2 at((d.left + d.width / 2) * 1000, (d.bottom + d.height / 2) * 500);
        drag(99, at, at);
    }
};

// Compares in screen fractions; 1e-4 is 0.1 px across and 0.05 px up on this screen. The trace
// puts the name of the step into a failure, since many calls share these four lines.
void expect_rect(const ScreenRect& got, const ScreenRect& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.left, want.left, 1e-4f);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-4f);
    EXPECT_NEAR(got.width, want.width, 1e-4f);
    EXPECT_NEAR(got.height, want.height, 1e-4f);
}

TEST(TouchLayoutEditor, DraggingMovesAndResizesControlsThatRestWhileEditingAndDoneSavesThePlaces) {
    TempDir dir;
    KitScene k(dir.path.string());
    const Vector2 screen(1000, 500);
    // The editor starts in this frame and looks for a saved file. There is none yet, so the
    // controls stay where KitScene put them.
    k.frame();
    k.layout->begin_layout_edit();
    EXPECT_TRUE(k.layout->editing());

    // The move pad by its middle: 100 px right, 50 px up.
    k.finger(1, TouchPhase::began, 200, 200);
    k.frame();
    k.finger(1, TouchPhase::moved, 300, 250);
    k.frame();
    // 100 px of 1000 is 0.1, which takes 0.2 to 0.3; 50 px of 500 is also 0.1, which takes 0.4 to
    // 0.5.
    EXPECT_NEAR(k.move->center_x, 0.3f, 1e-5f);
    EXPECT_NEAR(k.move->center_y, 0.5f, 1e-5f);
    EXPECT_NEAR(k.move->radius, 0.2f, 1e-5f) << "moving keeps the size";
    EXPECT_EQ(k.move->direction(), Vector2(0, 0)) << "the pad does not act while it is edited";
    const std::string path = dir.file("button_layout.json");
    // Moving a control changes it at once, but the file is written only when the finger lifts, so
    // a drag does not write on every frame.
    EXPECT_FALSE(fs::exists(path)) << "saved before the finger let go";
    k.finger(1, TouchPhase::ended, 300, 250);
    k.frame();
    ButtonLayout saved;
    std::string error;
    ASSERT_EQ(read_button_layout(path, saved, error), LayoutRead::ok) << "saved when the finger let go: " << error;
    // The file holds rectangles, not centres and radii. A radius of 100 px around (300, 250) spans
    // 200 to 400 px across and 150 to 350 px up, hence 0.2, 0.3, 0.2 and 0.4.
    expect_rect(saved.levels["test"].at("/UI/Move"), {0.2f, 0.3f, 0.2f, 0.4f}, "the move pad saved at once");

    // The fire button: a press on it moves it and presses nothing; its
    // corner square (at 900, 50 px) resizes it with its top edge kept.
    k.drag(2, {850, 100}, {750, 100});
    EXPECT_EQ(k.presses->count, 0);
    EXPECT_FALSE(k.fire->pressed());
    // 100 px to the left is 0.1 of the width, so the left edge goes from 0.8 to 0.7 and the rest
    // stays.
    expect_rect(k.fire->layout_rect(screen), {0.7f, 0.1f, 0.1f, 0.2f}, "moved");
    // The bottom right corner now lies at (800, 50) px. Pulling it 50 px right adds 0.05 to the
    // width; pulling it 25 px down lowers the bottom by 0.05 and adds as much to the height, so
    // the top stays at 0.3.
    k.drag(3, {800, 50}, {850, 25});
    expect_rect(k.fire->layout_rect(screen), {0.7f, 0.05f, 0.15f, 0.25f}, "resized");
    // Dragged past the screen's edge it stops at the edge; shrunk, at min_size.
    k.drag(4, {775, 100}, {1400, -300});
    // The size is kept and only the place is limited: with a width of 0.15 the left edge can go no
    // further than 0.85, and the bottom stops at 0.
    expect_rect(k.fire->layout_rect(screen), {0.85f, 0.0f, 0.15f, 0.25f}, "held on the screen");
    // The corner is at (1000, 0) px now, and dragging it to the opposite corner of the screen asks
    // for a size below nothing. Left edge and top edge, at 0.85 and 0.25, hold while the size
    // stops at the minimum.
    k.drag(5, {1000, 0}, {0, 500});
    // min_size is a fraction of the screen's height. The same length in pixels is 500/1000 of that
    // fraction when measured in widths.
    const float min_w = k.layout->min_size * 0.5f;  // screen heights in widths
    expect_rect(k.fire->layout_rect(screen), {0.85f, 0.25f - k.layout->min_size, min_w, k.layout->min_size}, "smallest");
    // A scripted value does not act either.
    k.move->set_scripted_value(Vector2(1, 0));
    k.frame();
    EXPECT_EQ(k.move->direction(), Vector2(0, 0));
    // Takes the scripted value away again, so that the reading after editing comes from the finger
    // alone.
    k.move->set_scripted_value(std::nullopt);

    k.tap_done();
    EXPECT_FALSE(k.layout->editing());

    // Editing over, the controls act where they now are.
    k.finger(6, TouchPhase::began, 300, 250);
    k.frame();
    k.finger(6, TouchPhase::moved, 350, 250);
    k.frame();
    // The finger went down on the pad's new centre and moved 50 px right, half of the 100 px
    // radius.
    EXPECT_NEAR(k.move->horizontal(), 0.5f, 1e-5f);
    k.finger(6, TouchPhase::ended, 350, 250);
    k.frame();

    // The file holds the places, under the level and each control's path.
    ASSERT_EQ(read_button_layout(path, saved, error), LayoutRead::ok) << error;
    ASSERT_EQ(saved.levels.count("test"), 1u);
    const auto& places = saved.levels["test"];
    // The touch pad was never dragged and is in the file all the same: a save writes the place of
    // each control under the editor, not just the changed ones.
    EXPECT_EQ(places.size(), 3u) << "the move pad, the button and the touch pad; not the editor";
    expect_rect(places.at("/UI/Move"), {0.2f, 0.3f, 0.2f, 0.4f}, "the move pad saved");
    expect_rect(places.at("/UI/Fire"), k.fire->layout_rect(screen), "the button saved");
    EXPECT_EQ(fs::status(dir.path).permissions() & fs::perms::others_write, fs::perms::none);
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename(), "button_layout.json") << "a temporary file was left behind";

    // A fresh scene of the same level puts its controls there when the editor starts.
    KitScene again(dir.path.string());
    EXPECT_NEAR(again.move->center_x, 0.2f, 1e-6f) << "nothing before the editor starts";
    // Capturing starts before the frame that loads the file, so a complaint about a file the
    // editor wrote itself would show up here.
    LogCapture log;
    again.frame();
    EXPECT_TRUE(log.lines.empty()) << log.text();
    // The tolerance is wider than in the check before loading because these numbers have been
    // through the file, from centre and radius to a rectangle and back.
    EXPECT_NEAR(again.move->center_x, 0.3f, 1e-4f);
    EXPECT_NEAR(again.move->center_y, 0.5f, 1e-4f);
    EXPECT_NEAR(again.move->radius, 0.2f, 1e-4f);
    expect_rect(again.fire->layout_rect(screen), k.fire->layout_rect(screen), "the button loaded");
    // Another level's controls stay where that level has them, and keep the first level's places in the file.
    KitScene other(dir.path.string(), "other");
    other.frame();
    EXPECT_NEAR(other.move->center_x, 0.2f, 1e-6f);
    // Opening and closing the editor without a drag is enough to save. The save has to merge: it
    // adds "other" and must carry over the "test" entry that it read.
    other.layout->begin_layout_edit();
    other.layout->end_layout_edit();
    ASSERT_EQ(read_button_layout(path, saved, error), LayoutRead::ok) << error;
    EXPECT_EQ(saved.levels.size(), 2u);
    expect_rect(saved.levels["test"].at("/UI/Move"), {0.2f, 0.3f, 0.2f, 0.4f}, "the first level kept");
}

// Under a HUD the player has mirrored and enlarged, the editor frames each
// control where it shows, a finger on that place takes it, a move follows
// the finger on the screen (its fields move the other way) and a resize
// keeps the shown top-left corner.
TEST(TouchLayoutEditor, EditsControlsWhereAMirroredScaledHudShowsThem) {
    TempDir dir;
    KitScene k(dir.path.string());
    k.ui.add_component<TouchHud>().touch_only = false;
    InputOptions o;
    o.hud_mirrored = true;
    o.hud_scale = 1.5f;
    k.input.set_options(o);
    const Vector2 screen(1000, 500);
    k.frame();
    // The fire button's fields {0.8, 0.1, 0.1, 0.2}: 1.5 times that about its
    // centre, then mirrored, shows it at {0.075, 0.05, 0.15, 0.3}.
    expect_rect(k.fire->screen_rect(screen), {0.075f, 0.05f, 0.15f, 0.3f}, "shown mirrored and scaled");
    k.layout->begin_layout_edit();
    k.drag(1, {150, 100}, {250, 100});
    expect_rect(k.fire->layout_rect(screen), {0.7f, 0.1f, 0.1f, 0.2f}, "its fields moved left");
    expect_rect(k.fire->screen_rect(screen), {0.175f, 0.05f, 0.15f, 0.3f}, "it moved right under the finger");
    // Its corner square, where it shows: 30 px wider and taller.
    k.drag(2, {325, 25}, {355, 10});
    expect_rect(k.fire->screen_rect(screen), {0.175f, 0.02f, 0.18f, 0.33f}, "resized where it shows");
    expect_rect(k.fire->layout_rect(screen), {0.675f, 0.075f, 0.12f, 0.22f}, "its fields");
    EXPECT_EQ(k.presses->count, 0);
    k.tap_done();
    EXPECT_FALSE(k.layout->editing());
}

// A file that is broken or someone else's is named once and nothing of it is
// used. A place whose numbers alone are wrong, or one for a control the
// level lacks, is named once and that control keeps the level's place; the
// file's other places are used.
// On a phone's dense screen the Done button grows about its middle to a
// thumb's size, and a finger on the grown part ends the editing; where its
// rect is larger than that already, it stays as the level says.
TEST(TouchLayoutEditor, DoneIsAThumbsSizeOnADenseScreen) {
    struct Case { float pixels_per_mm; bool grows; };
    for (const Case c : {Case{17.3f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.pixels_per_mm);
        TempDir dir;
        KitScene k(dir.path.string());
        const Vector2 screen(1000, 500);
        k.input.set_pixels_per_mm(c.pixels_per_mm);
        k.frame();
        k.layout->begin_layout_edit();
        const ScreenRect authored = k.layout->done_rect(), place = k.layout->done_place(screen);
        EXPECT_NEAR(place.left + place.width / 2, authored.left + authored.width / 2, 1e-4f) << "about its middle";
        EXPECT_NEAR(place.bottom + place.height / 2, authored.bottom + authored.height / 2, 1e-4f);
        if (!c.grows) {
            EXPECT_NEAR(place.height, authored.height, 1e-4f);
            continue;
        }
        EXPECT_GE(place.height * screen.y, TouchLayout::k_done_mm * c.pixels_per_mm - 0.5f);
        EXPECT_GE(place.width * screen.x, TouchLayout::k_done_mm * c.pixels_per_mm - 0.5f);
        // Just inside the grown button's top edge, above the level's rect.
        const Vector2 at((place.left + place.width / 2) * screen.x, (place.bottom + place.height) * screen.y - 2);
        ASSERT_GT(at.y, (authored.bottom + authored.height) * screen.y);
        k.drag(99, at, at);
        EXPECT_FALSE(k.layout->editing()) << "a tap on the grown part is Done";
    }
}

TEST(TouchLayoutEditor, ABrokenOrForeignFileIsNamedOnceAndIgnored) {
    struct Case {
        const char* what;
        std::string text;
        const char* says;
        const char* then = "the saved layout is ignored";
        bool move_placed = false;  // the good place of /UI/Move in the file was used
    };
    const char* const kept = "that control keeps the level's place";
    const char* const unused = "that place is not used";
    const std::string ok_place = R"({"left": 0.1, "bottom": 0.1, "width": 0.2, "height": 0.2})";
    auto level = [](const std::string& body) { return R"({"warren_button_layout": 1, "levels": {"test": )" + body + "}}"; };
    const Case cases[] = {
        {"empty", "", "is not JSON"},
        {"not JSON", "layout: yes", "is not JSON"},
        {"cut short", R"({"warren_button_layout": 1, "levels": {"test": {)", "is not JSON"},
        {"NaN is not JSON", level(R"({"/UI/Move": {"left": NaN, "bottom": 0, "width": 0.1, "height": 0.1}})"), "is not JSON"},
        {"a list", "[1, 2]", "must hold a JSON object"},
        {"someone else's file", R"({"theme": "dark"})", "not a button-layout file"},
        {"a newer version", R"({"warren_button_layout": 2, "levels": {}})", "version 2"},
        {"levels of the wrong kind", R"({"warren_button_layout": 1, "levels": [1]})", "levels: must be an object"},
        {"an unknown member", R"({"warren_button_layout": 1, "colours": {}})", "unknown member \"colours\""},
        {"a level of the wrong kind", level("3"), "levels.test: must be an object of controls"},
        {"not a path", level(R"({"Move": )" + ok_place + "}"), "\"Move\" is not an object path"},
        {"a place of the wrong kind", level(R"({"/UI/Move": [0.1, 0.1]})"), "levels.test./UI/Move: must be a place"},
        {"a member missing", level(R"({"/UI/Move": {"left": 0.1, "bottom": 0.1, "width": 0.2}})"), "\"height\" is missing"},
        {"text for a number", level(R"({"/UI/Move": {"left": "0.1", "bottom": 0.1, "width": 0.2, "height": 0.2}})"),
         "left: must be a number"},
        {"too large to be a number", level(R"({"/UI/Move": {"left": 1e999, "bottom": 0.1, "width": 0.2, "height": 0.2}})"),
         "number overflow"},
        {"off the screen", level(R"({"/UI/Move": {"left": 0.1, "bottom": 0.1, "width": 1.5, "height": 0.2}})"),
         "levels.test./UI/Move.width: 1.5 is outside 0..1", kept},
        {"negative", level(R"({"/UI/Move": {"left": -0.1, "bottom": 0.1, "width": 0.2, "height": 0.2}})"),
         "left: -0.1 is outside 0..1", kept},
        {"no size", level(R"({"/UI/Move": {"left": 0.1, "bottom": 0.1, "width": 0, "height": 0.2}})"), "above 0", kept},
        {"past the right edge", level(R"({"/UI/Move": {"left": 0.9, "bottom": 0.1, "width": 0.2, "height": 0.2}})"),
         "reaches past the screen", kept},
        {"an unknown control beside a good place", level(R"({"/UI/Move": )" + ok_place + R"(, "/UI/Gone": )" + ok_place + "}"),
         "levels.test./UI/Gone: no object has that path", unused, true},
        {"an object that is no control", level(R"({"/Target": )" + ok_place + "}"), "that object has no on-screen control",
         unused},
        {"nested too deep", std::string(100, '[') + std::string(100, ']'), "deeper than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("button_layout.json");
        write(path, c.text);
        KitScene k(dir.path.string());
        LogCapture log;
        k.frame();
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        const std::string& line = log.lines[0].text;
        EXPECT_EQ(log.lines[0].level, LogLevel::warning);
        EXPECT_NE(line.find("button layout " + path + ": "), std::string::npos) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_NE(line.find(c.then), std::string::npos) << line;
        if (c.move_placed) {
            EXPECT_NEAR(k.move->radius, 0.1f, 1e-6f) << "the good place is used";
        } else {
            EXPECT_NEAR(k.move->center_x, 0.2f, 1e-6f) << "the control keeps the level's place";
            EXPECT_NEAR(k.move->radius, 0.2f, 1e-6f);
        }
        // Saving writes a good file over it.
        k.layout->begin_layout_edit();
        k.layout->end_layout_edit();
        ButtonLayout saved;
        std::string error;
        EXPECT_EQ(read_button_layout(path, saved, error), LayoutRead::ok) << error;
    }
}

TEST(TouchLayoutEditor, TheFileIsFoundInThePlayersFolderOrNamedWhenItCannotBe) {
    TempDir dir;
    const std::string folder = dir.file("folder_not_file");
    {
        // A folder where the file should be: read fails, save fails, each with one message.
        KitScene k(dir.path.string());
        // Set before the first frame, because that is when the editor looks for its file.
        k.layout->file_name = "folder_not_file";
        fs::create_directories(folder);
        LogCapture log;
        k.frame();
        EXPECT_TRUE(log.contains("button layout " + folder + ": is a folder, not a file; the saved layout is ignored"))
            << log.text();
        k.layout->begin_layout_edit();
        k.layout->end_layout_edit();
        EXPECT_TRUE(log.contains("the layout is not saved")) << log.text();
        // One message from the read and one from the save, with no repeats.
        EXPECT_EQ(log.lines.size(), 2u) << log.text();
    }
    {
        // No folder field: WARREN_CONFIG_DIR, then XDG_CONFIG_HOME/warren, then HOME/.config/warren.
        KitScene k("");
        const char* saved_env[] = {"WARREN_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
        // The environment belongs to the whole process, so the old values are kept for the tests
        // that follow. An empty optional marks a variable that was not set, which is not the same
        // as one set to an empty string.
        std::vector<std::optional<std::string>> old;
        // The text is copied, since the pointer from getenv may no longer be valid once setenv has
        // run.
        for (const char* e : saved_env) old.push_back(std::getenv(e) ? std::optional<std::string>(std::getenv(e)) : std::nullopt);
        ::setenv("WARREN_CONFIG_DIR", dir.file("mine").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("xdg").c_str(), 1);
        ::setenv("HOME", dir.file("home").c_str(), 1);
        // All three variables are set here and the first wins. The path is worked out on each
        // call, so every change to the environment below shows in the next one.
        EXPECT_EQ(k.layout->layout_path(), dir.file("mine") + "/button_layout.json");
        ::unsetenv("WARREN_CONFIG_DIR");
        EXPECT_EQ(k.layout->layout_path(), dir.file("xdg") + "/warren/button_layout.json");
        ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
        // A relative XDG_CONFIG_HOME is passed over and the search goes on to HOME, as the path
        // would otherwise depend on the working directory.
        EXPECT_EQ(k.layout->layout_path(), dir.file("home") + "/.config/warren/button_layout.json");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("HOME");
        std::string why;
        // With no variable left there is no folder to use. The empty path says so, and the
        // optional argument receives the reason.
        EXPECT_EQ(k.layout->layout_path(&why), "");
        EXPECT_NE(why.find("HOME"), std::string::npos) << why;
        // Puts back what was there, removing the variables that were unset before. The checks
        // above are EXPECTs, which carry on after a failure, so this loop is still reached.
        for (size_t i = 0; i < 3; ++i) {
            if (old[i]) ::setenv(saved_env[i], old[i]->c_str(), 1);
            else ::unsetenv(saved_env[i]);
        }
        // A valid folder again, so that the file name is the only thing left to refuse.
        k.layout->config_dir = dir.path.string();
        k.layout->file_name = "../escape.json";
        EXPECT_EQ(k.layout->layout_path(&why), "") << "a file name never leads out of the folder";
        std::vector<std::string> warnings;
        k.layout->configuration_warnings(warnings);
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("plain file name"), std::string::npos) << warnings[0];
    }
}

TEST(TouchLayoutEditor, ALoadedLevelFilesItsLayoutUnderTheLevelsName) {
    // The loader looks up "TouchLayout" by name, so the type has to be registered before the text
    // is loaded.
    register_input_components(ComponentRegistry::instance());
    Scene scene;
    const LoadResult r = load_level_text(scene, R"({"objects": [{"name": "Layout", "components": [{"type": "TouchLayout"}]}]})",
                                         "levels/kit_demo.json");
    ASSERT_TRUE(r.ok) << r.error;
    const auto* layout = scene.find("Layout")->get_component<TouchLayout>();
    // The key comes from the name the level was loaded under, without folder and extension:
    // "levels/kit_demo.json" gives "kit_demo".
    EXPECT_EQ(layout->layout_key(), "kit_demo");
    Scene built;
    // A scene built in code has no level name, so the key falls back to a fixed word.
    EXPECT_EQ(built.create_object("L").add_component<TouchLayout>().layout_key(), "scene");
}

TEST(TouchPad, ReportsTheDragOfTheFingerThatBeganOnItEachFrame) {
    TempDir dir;
    KitScene k(dir.path.string());
    // Scales horizontal and vertical only; the deltas in pixels and in screen heights below come
    // out unscaled.
    k.look->sensitivity = 2;
    k.frame();
    k.finger(1, TouchPhase::began, 600, 300);
    k.frame();
    EXPECT_TRUE(k.look->is_held());
    EXPECT_EQ(k.look->delta_pixels(), Vector2(0, 0)) << "no motion in the finger's first frame";
    k.finger(1, TouchPhase::moved, 640, 290);
    k.finger(2, TouchPhase::began, 700, 400);  // a second finger: not the pad's
    k.frame();
    EXPECT_EQ(k.look->delta_pixels(), Vector2(40, -10));
    // Both axes are divided by the screen's height of 500 px, not each by its own side, so equal
    // motions in pixels give equal values in either direction.
    EXPECT_FLOAT_EQ(k.look->delta_normalized().x, 40.0f / 500);
    EXPECT_FLOAT_EQ(k.look->delta_normalized().y, -10.0f / 500);
    // 40 px times 0.1 times 2 is 8; the 10 px downwards give -2 in the same way.
    EXPECT_FLOAT_EQ(k.look->horizontal(), 40 * 0.1f * 2) << "the mouse axes' scale, times the sensitivity";
    EXPECT_FLOAT_EQ(k.look->vertical(), -10 * 0.1f * 2);
    // No event arrives before this frame. The delta belongs to one frame and must fall back to
    // zero while the finger is still down.
    k.frame();
    EXPECT_EQ(k.look->delta_pixels(), Vector2(0, 0)) << "a finger that stands still";
    k.finger(2, TouchPhase::moved, 800, 400);
    k.finger(1, TouchPhase::moved, 100, 100);  // off the pad: still its finger
    k.frame();
    // From (640, 290) to (100, 100) px. The 100 px that the second finger moved in the same frame
    // are not added.
    EXPECT_EQ(k.look->delta_pixels(), Vector2(-540, -190));
    k.finger(1, TouchPhase::ended, 110, 100);
    k.frame();
    // The lift carries a position of its own, 10 px further right. That motion is still reported
    // in the frame in which the pad is let go.
    EXPECT_EQ(k.look->delta_pixels(), Vector2(10, 0)) << "the last motion before the lift";
    EXPECT_FALSE(k.look->is_held());
    k.frame();
    EXPECT_EQ(k.look->delta_pixels(), Vector2(0, 0));
}

// A look pad turns "Mouse X" / "Mouse Y" as a rate: the same drag, in
// frames of any length, adds up to the same "Mouse X" x time, the turn that
// code looking by "Mouse X" x delta x speed makes.
TEST(TouchPad, ALookPadTurnsTheMouseAxesByTheSameAngleAtAnyFrameRate) {
    struct Case {
        const char* what;
        float dt;
        float time_scale;
        bool look;
        float turn;  // "Mouse X" x delta summed over the drag
    };
    // 120 px to the right: 120 x 0.1 x sensitivity 2 x 0.02 s = 0.48.
    const Case cases[] = {
        {"50 frames a second", 0.02f, 1, true, 0.48f},
        {"200 frames a second", 0.005f, 1, true, 0.48f},
        {"25 frames a second", 0.04f, 1, true, 0.48f},
        {"slow motion", 0.02f, 0.25f, true, 0.48f},
        {"paused", 0.02f, 0, true, 0},
        {"a pad that does not look", 0.02f, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        KitScene k(dir.path.string());
        k.look->sensitivity = 2;
        k.look->look = c.look;
        k.scene.time().set_scale(c.time_scale);
        k.scene.frame(c.dt);
        k.finger(1, TouchPhase::began, 600, 300);
        k.scene.frame(c.dt);
        const int steps = static_cast<int>(std::lround(0.24f / c.dt));  // the drag takes 0.24 s of real time
        float turn = 0, up = 0;
        for (int i = 1; i <= steps; ++i) {
            k.finger(1, TouchPhase::moved, 600.0f + 120.0f * static_cast<float>(i) / static_cast<float>(steps), 300);
            k.scene.frame(c.dt);
            turn += k.input.state().get_axis("Mouse X") * k.scene.time().delta();
            up += k.input.state().get_axis("Mouse Y") * k.scene.time().delta();
        }
        EXPECT_NEAR(turn, c.turn, 1e-4f);
        EXPECT_NEAR(up, 0, 1e-6f);
        k.finger(1, TouchPhase::ended, 720, 300);
        k.scene.frame(c.dt);
        k.scene.frame(c.dt);
        EXPECT_EQ(k.input.state().get_axis("Mouse X"), 0) << "nothing once the finger is gone";
    }
}

TEST(FrameRateCap, SetsTheTargetOnceWhenItStarts) {
    struct Case {
        const char* what;
        int32_t cap;
        int32_t level_clock;  // a TimeSettings in the same level; 0: none
        int expected;
    };
    const Case cases[] = {
        {"the default", 90, 0, 90},
        {"a level's own value", 30, 0, 30},
        {"over the level's clock settings", 60, 120, 60},
        {"no cap", -1, 45, -1},
        {"out of range: the clock keeps its own", 0, 45, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        FrameRateCap* cap = nullptr;
        {
            Scene::BuildScope build(scene);
            GameObject& o = scene.create_object("Kit");
            if (c.level_clock) o.add_component<TimeSettings>().target_frame_rate = c.level_clock;
            cap = &o.add_component<FrameRateCap>();
            cap->target_frame_rate = c.cap;
        }
        std::vector<std::string> warnings;
        field_rule_warnings(*cap, warnings);
        EXPECT_EQ(warnings.size(), c.cap == 0 ? 1u : 0u);
        scene.frame(k_dt);
        EXPECT_EQ(scene.time().target_frame_rate(), c.expected);
        scene.time().set_target_frame_rate(24);  // someone else's change stays
        scene.frame(k_dt);
        scene.frame(k_dt);
        EXPECT_EQ(scene.time().target_frame_rate(), 24);
    }
    EXPECT_EQ(FrameRateCap().target_frame_rate, 90);
}

}  // namespace
