#pragma once
// What the player sets and expects to find again at the next start: look
// sensitivity, render quality, volume, the on-screen controls' hand, opacity
// and size, vibration, whether the controls overlay has been seen, and the
// level last played. The game's own components store nothing between runs;
// these live in the engine and the host. The file sits beside the
// button-layout file in the player's folder (core/user_files.h) and looks
// like this (docs/settings.md):
//
//   {"warren_settings": 1, "mouse_look": 1.5, "touch_look": 1, "invert_look": false,
//    "render_quality": "medium", "master_volume": 0.8, "left_handed": false,
//    "hud_opacity": 1, "hud_scale": 1, "vibration": true,
//    "controls_overlay_seen": true, "last_level": "levels/sandbox.json"}
//
// Every member may be left out (it keeps its default); an unknown member, a
// value of the wrong kind or one outside its rule makes the whole file
// broken: it is reported once, where and what, and not used, and it is not
// written over until the player changes a setting.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/field_rule.h"
#include "engine/core/text_file.h"
#include "engine/render/draw_list.h"

namespace warren {

class Scene;

inline constexpr int k_settings_version = 1;
inline constexpr size_t k_max_settings_bytes = 64 * 1024;
inline constexpr const char* k_settings_file_name = "settings.json";

struct PlayerSettings {
    float mouse_look = 1;  // times the level's own look speed, for the mouse
    float touch_look = 1;  // and for the look areas' drags
    float gamepad_look = 1;  // and for a gamepad's right stick
    bool invert_look = false;
    std::optional<RenderQuality> render_quality;  // nothing: the level's
    float master_volume = 1;
    bool left_handed = false;  // the on-screen controls mirrored
    float hud_opacity = 1;
    float hud_scale = 1;
    bool vibration = true;  // the phone buzzes on a shot, a blast nearby and a button's press
    bool controls_overlay_seen = false;
    std::string last_level;  // as the host loads it; empty: none yet

    bool operator==(const PlayerSettings&) const = default;
};

// One number or switch of the file, as the file, the settings panel and the
// format all see it.
struct SettingField {
    const char* name;   // in the file
    const char* label;  // in the settings panel
    float PlayerSettings::*number = nullptr;
    bool PlayerSettings::*toggle = nullptr;
    FieldRule rule{};  // numbers: the values the file and the panel take
    float least = 0, most = 0;  // numbers: the panel's slider
    bool shown = true;  // false: kept in the file, not offered in the panel
};
const std::vector<SettingField>& setting_fields();

// Parses the file's text. On a fault returns false with what is wrong and
// where in `error` ("master_volume: expected 0 to 1, got 3"), without the
// file name, and leaves `out` at the defaults.
bool parse_player_settings(std::string_view text, PlayerSettings& out, std::string& error);
std::string format_player_settings(const PlayerSettings& s);

enum class SettingsRead : uint8_t { missing, ok, broken };
SettingsRead read_player_settings(const std::string& path, PlayerSettings& out, std::string& error);

// The quality the scene draws with: the page's or the command line's first
// (`forced`), then the player's, then (nothing) the level's.
std::optional<RenderQuality> chosen_render_quality(std::optional<RenderQuality> forced, const PlayerSettings& s);

// Puts the settings into the scene's services: the input's options, the
// master volume and the render quality (chosen_render_quality). Services the
// scene lacks are made (the input, the audio, the render system).
void apply_player_settings(Scene& scene, const PlayerSettings& s, std::optional<RenderQuality> forced_quality);

// The player's settings and where they are kept, owned by the host so they
// outlive the levels it loads one after another.
class SettingsStore {
public:
    // Kept in memory only: nothing read or written (tests, screenshots).
    SettingsStore() = default;
    // Kept in the file at `path`; call load() to read it.
    explicit SettingsStore(std::string path) : path_(std::move(path)) {}
    // settings.json in the player's folder; in memory, said once, when the
    // player has no folder.
    static std::shared_ptr<SettingsStore> in_player_folder();

    // Reads the file: a missing file keeps the defaults silently; a broken
    // one is reported once on the log and the defaults are used.
    void load();
    const PlayerSettings& settings() const { return settings_; }
    // Takes `s` and, when it differs from what is kept, writes the file
    // whole (write_file_replacing). A change the player made writes over a
    // broken file too; one the host made (the last level) waits in memory
    // while the file is broken, so a broken file is kept as it was until the
    // player changes a setting. False (said on the log) when the file cannot
    // be written; the settings are taken anyway.
    enum class By : uint8_t { player, host };
    bool change(const PlayerSettings& s, By by = By::player);

    const std::string& path() const { return path_; }
    bool file_broken() const { return broken_; }
    int writes() const { return writes_; }

    // The page's ?quality= or the command line's --quality, over the saved one.
    std::optional<RenderQuality> forced_quality;

private:
    std::string path_;
    PlayerSettings settings_;
    bool broken_ = false;
    int writes_ = 0;
};

}  // namespace warren
