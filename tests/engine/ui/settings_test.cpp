// The player's settings: the file read and written back, broken and foreign
// files, the store that never writes over a broken file until a setting
// changes, and the settings reaching the scene (the input's options, the
// sound's master gain, the render quality with its precedence).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"
#include "engine/ui/player_settings.h"
#include "engine/ui/ui_system.h"

using namespace warren;
namespace fs = std::filesystem;

namespace {

// Follows the player's settings from text to effect. The first tests format and parse settings as
// plain strings, the middle ones let a SettingsStore load and change a file in a temporary
// directory, and the last ones hand settings to a scene's UiSystem and read them back from the
// input, audio and render services. read_file and write touch the disk without going through the
// store, so what the store left there is checked independently of it. Both use binary mode, so the
// text compares byte for byte.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncation drops whatever the file held before. The stream closes as the function returns, so
// the text is complete on disk before a store loads it.
void write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A filled-in set of settings shared by the tests below. TheInputTheSoundAndTheQualityTakeThem
// checks these same numbers as literals (2.5, 0.75, 0.4 and so on), so a value changed here must
// be changed there too.
PlayerSettings changed() {
    PlayerSettings s;
    s.mouse_look = 2.5f;
    s.touch_look = 0.75f;
    s.invert_look = true;
    s.render_quality = RenderQuality::medium;
    s.master_volume = 0.4f;
    s.left_handed = true;
    s.hud_opacity = 0.6f;
    s.hud_scale = 1.25f;
    s.vibration = false;
    s.controls_overlay_seen = true;
    s.last_level = "levels/sandbox.json";
    return s;
}

TEST(PlayerSettingsFile, WhatIsWrittenReadsBackTheSame) {
    // Runs once with untouched defaults and once with values set, so fields nobody has chosen must
    // survive the trip as well as chosen ones.
    for (const PlayerSettings& s : {PlayerSettings{}, changed()}) {
        const std::string text = format_player_settings(s);
        PlayerSettings back;
        std::string error;
        ASSERT_TRUE(parse_player_settings(text, back, error)) << error << "\n" << text;
        EXPECT_EQ(back, s) << text;
    }
    // Members left out keep their defaults: an older, shorter file still reads.
    PlayerSettings s;
    std::string error;
    ASSERT_TRUE(parse_player_settings(R"({"warren_settings": 1, "master_volume": 0.5})", s, error)) << error;
    PlayerSettings expected;
    expected.master_volume = 0.5f;
    EXPECT_EQ(s, expected);
}

TEST(PlayerSettingsFile, BrokenAndForeignFilesSayWhereAndWhatAndGiveTheDefaults) {
    struct Case {
        const char* text;
        const char* says;  // a part of the message
    };
    // The rows run from text that is not JSON, through a wrong top-level shape and a missing or
    // wrong version, to single members with a wrong name, type or range. Values are refused rather
    // than converted or clamped: the version "1" as a string fails although the number 1 passes,
    // and a master_volume of 3 fails the whole file.
    const Case cases[] = {
        {"{\"warren_settings\": 1, ", "is not JSON"},
        {"[1, 2]", "must hold a JSON object, not array"},
        {R"({"levels": {}})", "no \"warren_settings\" member: not a settings file"},
        {R"({"warren_button_layout": 1, "levels": {}})", "not a settings file"},
        {R"({"warren_settings": 2})", "warren_settings: version 2 is not the version 1"},
        {R"({"warren_settings": "1"})", "warren_settings: version \"1\""},
        {R"({"warren_settings": 1, "colour": "red"})", "unknown member \"colour\""},
        {R"({"warren_settings": 1, "mouse_look": "fast"})", "mouse_look: must be a number, not \"fast\""},
        {R"({"warren_settings": 1, "mouse_look": 0})", "mouse_look: expected"},
        {R"({"warren_settings": 1, "master_volume": 3})", "master_volume: expected"},
        {R"({"warren_settings": 1, "hud_scale": -1})", "hud_scale: expected"},
        {R"({"warren_settings": 1, "invert_look": 1})", "invert_look: must be true or false, not 1"},
        {R"({"warren_settings": 1, "render_quality": "ultra"})", "render_quality: must be \"auto\""},
        {R"({"warren_settings": 1, "last_level": 5})", "last_level: must be a level's name, not 5"},
        {R"({"warren_settings": 1, "mouse_look": [[[[[1]]]]]})", "nest deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from changed() rather than from defaults gives the last check its meaning: a
        // parser that failed but left its output alone would still hold 2.5 for mouse_look and not
        // equal PlayerSettings{}.
        PlayerSettings s = changed();
        std::string error;
        EXPECT_FALSE(parse_player_settings(c.text, s, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(s, PlayerSettings{}) << "nothing of a broken file is used";
    }
}

struct StoreFixture : ::testing::Test {
    // The process id keeps test processes that run side by side out of each other's directory. dir
    // must stay declared before file, which is built from it.
    fs::path dir = fs::temp_directory_path() / ("warren_settings_" + std::to_string(::getpid()));
    fs::path file = dir / "settings.json";
    StoreFixture() {
        // Clears what an earlier process with the same id may have left. The directory is then
        // made but no settings file in it, so a test starts with a missing file unless it writes
        // one.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~StoreFixture() override { fs::remove_all(dir); }
};

TEST_F(StoreFixture, ABrokenFileIsSaidOnceAndKeptUntilASettingChanges) {
    // Well-formed JSON with the right version, where just the volume 7 is out of range, so the
    // file counts as broken because of one value and not because of its syntax.
    const std::string broken = R"({"warren_settings": 1, "master_volume": 7})";
    write(file, broken);
    SettingsStore store(file.string());
    {
        // The capture lives in its own scope so that the count of one line covers load() alone.
        // That line has to name both the file and the member at fault.
        LogCapture said;
        store.load();
        ASSERT_EQ(said.lines.size(), 1u) << said.text();
        EXPECT_TRUE(said.contains(file.string())) << said.text();
        EXPECT_TRUE(said.contains("master_volume")) << said.text();
    }
    EXPECT_TRUE(store.file_broken());
    EXPECT_EQ(store.settings(), PlayerSettings{});

    // Settings equal to the current ones are accepted without a write; the write count is still 0
    // further down.
    EXPECT_TRUE(store.change(store.settings())) << "no change";
    PlayerSettings played = store.settings();
    played.last_level = "levels/touch.json";
    // A change marked By::host succeeds in memory but leaves the broken file as it is, so the
    // player can still mend it by hand.
    EXPECT_TRUE(store.change(played, SettingsStore::By::host));
    EXPECT_EQ(store.settings().last_level, "levels/touch.json") << "kept in memory";
    EXPECT_EQ(read_file(file), broken) << "not written over until the player changes a setting";
    EXPECT_EQ(store.writes(), 0);

    PlayerSettings s = store.settings();
    s.master_volume = 0.3f;
    // Without By::host this counts as the player's change. It writes the settings whole, so the
    // last_level kept in memory since the host's change reaches the disk too, and the file no
    // longer counts as broken.
    EXPECT_TRUE(store.change(s));
    EXPECT_EQ(store.writes(), 1);
    EXPECT_FALSE(store.file_broken());
    // A second store on the same path stands for the next start: it knows nothing but what is on
    // disk.
    SettingsStore again(file.string());
    again.load();
    EXPECT_FALSE(again.file_broken());
    EXPECT_EQ(again.settings(), s) << "the next start finds the change, the last level with it";
    EXPECT_EQ(again.settings().last_level, "levels/touch.json");
}

TEST_F(StoreFixture, EveryChangeIsWrittenAndAMissingFileIsNoFault) {
    // Made before the store, so the empty text expected below covers the load of the missing file
    // and both changes.
    LogCapture said;
    SettingsStore store(file.string());
    store.load();
    EXPECT_FALSE(store.file_broken());
    EXPECT_EQ(store.settings(), PlayerSettings{});
    PlayerSettings s = changed();
    store.change(s);
    s.hud_opacity = 0.9f;
    store.change(s);
    EXPECT_EQ(said.text(), "");
    EXPECT_EQ(store.writes(), 2);
    SettingsStore again(file.string());
    again.load();
    EXPECT_EQ(again.settings(), s);
}

TEST(PlayerSettingsApplied, TheInputTheSoundAndTheQualityTakeThem) {
    // The null backend has a recorder, through which the master gain can be read without a sound
    // device. The switch is static, so it also serves the second scene below.
    AudioSystem::force_null_backend(true);
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    PlayerSettings s = changed();
    // The services are asked straight afterwards with no frame in between, so the settings must be
    // applied within this call.
    ui.change_settings(s);
    const InputOptions& o = scene.service<InputSystem>().options();
    EXPECT_EQ(o.mouse_look, 2.5f);
    EXPECT_EQ(o.touch_look, 0.75f);
    EXPECT_TRUE(o.invert_look);
    EXPECT_TRUE(o.hud_mirrored) << "left-handed mirrors the controls";
    EXPECT_EQ(o.hud_opacity, 0.6f);
    EXPECT_EQ(o.hud_scale, 1.25f);
    EXPECT_FALSE(o.vibration) << "vibration off: nothing buzzes";
    ASSERT_NE(scene.service<AudioSystem>().recorder(), nullptr);
    EXPECT_FLOAT_EQ(scene.service<AudioSystem>().recorder()->master_gain(), 0.4f);
    EXPECT_EQ(scene.service<RenderSystem>().quality_setting(), RenderQuality::medium);
    EXPECT_EQ(ui.settings(), s);

    // A new level's menus given the same store find the same settings.
    Scene next;
    // Attaching a store applies what it already holds; no change and no frame is needed.
    UiSystem::of(next).set_settings_store(ui.shared_settings_store());
    EXPECT_FLOAT_EQ(next.service<AudioSystem>().recorder()->master_gain(), 0.4f);
    EXPECT_EQ(next.service<InputSystem>().options().mouse_look, 2.5f);
}

TEST(PlayerSettingsApplied, TheStartsQualityThenThePlayersThenTheLevels) {
    using Q = RenderQuality;
    struct Case {
        std::optional<Q> forced, saved;
        Q level, drawn;
    };
    // A forced quality beats a saved one, and a saved one beats the level's: medium forced over
    // high saved over low in the level draws medium. The last row shows that a forced automatic is
    // a choice and not an absence, so the level's high does not come through.
    const Case cases[] = {
        {std::nullopt, std::nullopt, Q::low, Q::low},
        {std::nullopt, Q::high, Q::low, Q::high},
        {Q::medium, Q::high, Q::low, Q::medium},
        {Q::automatic, std::nullopt, Q::high, Q::automatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forced " << (c.forced ? render_quality_name(*c.forced) : "-") << ", saved "
                                        << (c.saved ? render_quality_name(*c.saved) : "-") << ", level "
                                        << render_quality_name(c.level));
        Scene scene;
        scene.create_object("Settings").add_component<RenderSettings>().quality = c.level;
        auto store = std::make_shared<SettingsStore>();
        store->forced_quality = c.forced;
        PlayerSettings s;
        s.render_quality = c.saved;
        store->change(s);
        UiSystem::of(scene).set_settings_store(store);
        EXPECT_EQ(scene.service<RenderSystem>().quality_setting(), c.drawn);
        // This function knows nothing of the level, so the first row gives an empty result here
        // while the scene above falls back to the level's low.
        EXPECT_EQ(chosen_render_quality(c.forced, s), c.forced ? c.forced : c.saved);
    }
}

}  // namespace
