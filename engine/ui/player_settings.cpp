/*
 * Reads, checks, writes and applies the player's settings, and keeps them in a store backed by one
 * JSON file. The table in setting_fields drives both parsing and formatting, while render quality
 * and the last level are handled beside it by name. Reading is all or nothing: any bad member
 * yields the defaults and an error. The store remembers that its file was broken, and this decides
 * later whether a change may overwrite it. Applying to the scene is a separate call that the store
 * does not make.
 */
#include "engine/ui/player_settings.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "engine/input/input_system.h"
#include "engine/render/render_quality.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

using nlohmann::json;

// The file is one object of plain values.
constexpr size_t k_max_depth = 4;

constexpr const char* k_version_member = "warren_settings";
constexpr const char* k_quality_member = "render_quality";
constexpr const char* k_last_level_member = "last_level";
// A level's name or path; longer is not one.
constexpr size_t k_max_level_name = 4096;

// These rules bound what a file may hold, and can be wider than the numbers at the end of a table
// row: a look speed of 8 passes here although its row carries 0.1 to 5.
constexpr FieldRule k_look_rule = FieldRule{}.must_be_at_least(0.05).must_be_at_most(10);
constexpr FieldRule k_unit_rule = FieldRule{}.must_be_at_least(0).must_be_at_most(1);
constexpr FieldRule k_opacity_rule = FieldRule{}.must_be_at_least(0.1).must_be_at_most(1);
constexpr FieldRule k_scale_rule = FieldRule{}.must_be_at_least(0.5).must_be_at_most(2);

// Keeps the file readable: 0.1f widened to double is about 0.1000000015, which would be written
// with its stray digits; rounding to four decimals gives 0.1.
double rounded(float v) { return std::round(static_cast<double>(v) * 1e4) / 1e4; }

}  // namespace

// A row points at either a float or a bool member and leaves the other pointer null; the parser
// and the formatter test the toggle pointer to tell which. A new row is therefore read and written
// without further code, but reaches a game system only if apply_player_settings copies it.
const std::vector<SettingField>& setting_fields() {
    static const std::vector<SettingField> fields = {
        {"mouse_look", "Mouse look speed", &PlayerSettings::mouse_look, nullptr, k_look_rule, 0.1f, 5},
        {"touch_look", "Touch look speed", &PlayerSettings::touch_look, nullptr, k_look_rule, 0.1f, 5},
        {"gamepad_look", "Gamepad look speed", &PlayerSettings::gamepad_look, nullptr, k_look_rule, 0.1f, 5},
        {"invert_look", "Invert look", nullptr, &PlayerSettings::invert_look},
        {"master_volume", "Volume", &PlayerSettings::master_volume, nullptr, k_unit_rule, 0, 1},
        {"left_handed", "Left-handed controls", nullptr, &PlayerSettings::left_handed},
        {"hud_opacity", "Controls opacity", &PlayerSettings::hud_opacity, nullptr, k_opacity_rule, 0.1f, 1},
        {"hud_scale", "Controls size", &PlayerSettings::hud_scale, nullptr, k_scale_rule, 0.5f, 2},
        {"vibration", "Vibration", nullptr, &PlayerSettings::vibration},
        {"controls_overlay_seen", "Controls overlay seen", nullptr, &PlayerSettings::controls_overlay_seen, {}, 0, 0,
         false},
    };
    return fields;
}

// Works on a local copy and assigns out at the very end, so a caller never sees half a file: after
// a failure out holds the defaults. Members the file lacks keep their defaults, the version
// excepted, while an unknown member refuses the whole file.
bool parse_player_settings(std::string_view text, PlayerSettings& out, std::string& error) {
    out = {};
    json doc;
    if (!parse_json_text(text, k_max_depth, "a settings file", doc, error)) return false;
    auto fail = [&](const std::string& where, const std::string& what) {
        error = where.empty() ? what : where + ": " + what;
        out = {};
        return false;
    };
    if (!doc.is_object()) return fail("", "the file must hold a JSON object, not " + std::string(doc.type_name()));
    auto version = doc.find(k_version_member);
    if (version == doc.end()) return fail("", "it has no \"warren_settings\" member: not a settings file");
    // The integer test comes first, so a version written with a decimal point is refused even if
    // its value is equal.
    if (!version->is_number_integer() || version->get<long long>() != k_settings_version)
        return fail(k_version_member,
                    str("version ", version->dump(), " is not the version ", k_settings_version, " this game reads"));

    PlayerSettings s;
    for (const auto& [key, value] : doc.items()) {
        if (key == k_version_member) continue;
        if (key == k_quality_member) {
            if (!value.is_string()) return fail(key, "must be \"auto\", \"low\", \"medium\" or \"high\", not " + value.dump());
            s.render_quality = parse_render_quality(value.get<std::string>());
            if (!s.render_quality) return fail(key, "must be \"auto\", \"low\", \"medium\" or \"high\", not " + value.dump());
            continue;
        }
        if (key == k_last_level_member) {
            if (!value.is_string()) return fail(key, "must be a level's name, not " + value.dump());
            s.last_level = value.get<std::string>();
            // size() counts bytes, so a name with non-ASCII letters reaches the limit sooner.
            // Exactly 4096 is accepted, 4097 is not.
            if (s.last_level.size() > k_max_level_name)
                return fail(key, str("is ", s.last_level.size(), " characters long, more than a level's name (",
                                     k_max_level_name, ")"));
            continue;
        }
        const SettingField* field = nullptr;
        for (const SettingField& f : setting_fields())
            if (key == f.name) field = &f;
        if (!field) {
            std::string known = std::string(k_version_member) + ", " + k_quality_member + ", " + k_last_level_member;
            for (const SettingField& f : setting_fields()) known += std::string(", ") + f.name;
            return fail("", "unknown member \"" + key + "\" (a settings file has " + known + ")");
        }
        if (field->toggle) {
            if (!value.is_boolean()) return fail(key, "must be true or false, not " + value.dump());
            s.*(field->toggle) = value.get<bool>();
            continue;
        }
        if (!value.is_number()) return fail(key, "must be a number, not " + value.dump());
        const double d = value.get<double>();
        // The value stored is taken, which starts as the file's number and is handed to the rule;
        // any outcome but refuse goes through.
        double taken = d;
        const FieldRule::Outcome o = field->rule.judge(d, taken);
        if (!std::isfinite(d) || o == FieldRule::Outcome::refuse)
            return fail(key, str("expected ", field->rule.describe_allowed(), ", got ", value.dump()));
        s.*(field->number) = static_cast<float>(taken);
    }
    out = s;
    return true;
}

std::string format_player_settings(const PlayerSettings& s) {
    // ordered_json keeps the members in the order written, the version first.
    nlohmann::ordered_json doc;
    doc[k_version_member] = k_settings_version;
    for (const SettingField& f : setting_fields()) {
        if (f.toggle) doc[f.name] = s.*(f.toggle);
        else doc[f.name] = rounded(s.*(f.number));
    }
    // Unset values are left out instead of written as null, which the parser would refuse; on the
    // next read their absence gives the unset state again.
    if (s.render_quality) doc[k_quality_member] = render_quality_name(*s.render_quality);
    if (!s.last_level.empty()) doc[k_last_level_member] = s.last_level;
    // With the replace handler, a level name that is not valid UTF-8 is written with replacement
    // characters; the default handler would throw.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

SettingsRead read_player_settings(const std::string& path, PlayerSettings& out, std::string& error) {
    out = {};
    std::error_code ec;
    // Missing means the check itself succeeded and found nothing. If the check failed, for example
    // on a folder that may not be searched, the read below is still tried so that its reason gets
    // reported.
    if (!std::filesystem::exists(path, ec) && !ec) return SettingsRead::missing;
    std::string text, why;
    if (!read_text_file(path, k_max_settings_bytes, text, why)) {
        error = why;
        return SettingsRead::broken;
    }
    return parse_player_settings(text, out, error) ? SettingsRead::ok : SettingsRead::broken;
}

// A forced quality wins over the player's; with neither, the result is empty.
std::optional<RenderQuality> chosen_render_quality(std::optional<RenderQuality> forced, const PlayerSettings& s) {
    return forced ? forced : s.render_quality;
}

// Each call builds a fresh InputOptions and sets all the options at once, so an option not copied
// here falls back to its default.
void apply_player_settings(Scene& scene, const PlayerSettings& s, std::optional<RenderQuality> forced_quality) {
    InputOptions o;
    o.mouse_look = s.mouse_look;
    o.touch_look = s.touch_look;
    o.gamepad_look = s.gamepad_look;
    o.invert_look = s.invert_look;
    o.hud_mirrored = s.left_handed;
    o.hud_opacity = s.hud_opacity;
    o.hud_scale = s.hud_scale;
    o.vibration = s.vibration;
    scene.service<InputSystem>().set_options(o);
    scene.service<AudioSystem>().set_master_volume(s.master_volume);
    scene.service<RenderSystem>().set_quality_override(chosen_render_quality(forced_quality, s));
}

// ---- the store ---------------------------------------------------------------------------

std::shared_ptr<SettingsStore> SettingsStore::in_player_folder() {
    std::string error;
    const std::string dir = user_config_dir(error);
    if (dir.empty()) {
        // The flag is shared by all calls, so the warning appears once per run however many stores
        // are made. The store returned here has no path and works from memory.
        static bool said = false;
        if (!said) Log::warning("settings: " + error + "; the settings are kept until the game closes");
        said = true;
        return std::make_shared<SettingsStore>();
    }
    auto store = std::make_shared<SettingsStore>(dir + "/" + k_settings_file_name);
    store->load();
    return store;
}

// Resets both the settings and the broken mark first, so it can be called again. A missing file is
// the normal first run and leaves the defaults without a warning.
void SettingsStore::load() {
    broken_ = false;
    settings_ = {};
    if (path_.empty()) return;
    std::string error;
    PlayerSettings read;
    switch (read_player_settings(path_, read, error)) {
        case SettingsRead::missing: return;
        case SettingsRead::ok: settings_ = read; return;
        case SettingsRead::broken:
            broken_ = true;
            Log::warning("settings: " + path_ + ": " + error +
                         "; the defaults are used and the file is left as it is until a setting changes");
            return;
    }
}

// False means one thing, a failed write. True also covers the cases where nothing was written:
// equal settings, a store without a path, or a host's change held back from a broken file.
bool SettingsStore::change(const PlayerSettings& s, By by) {
    if (s == settings_) return true;
    // Taken over before the write, so the new values hold in memory even when writing fails.
    settings_ = s;
    // A file that could not be read is kept from the host's own changes, which stay in memory; a
    // change from elsewhere may replace it.
    if (path_.empty() || (broken_ && by == By::host)) return true;
    std::string error;
    if (!write_file_replacing(path_, format_player_settings(settings_), error)) {
        Log::warning("settings: " + path_ + ": " + error + "; the change holds until the game closes");
        return false;
    }
    // The file now holds valid settings, so later changes by the host are written as well.
    broken_ = false;
    ++writes_;
    return true;
}

}  // namespace warren
