/*
 * Converts between the JSON text of a button layout and a ButtonLayout, checking what it reads.
 * read_button_layout tells a missing file from an unreadable one and hands the text to
 * parse_button_layout, which lets a Checker walk the document and fill the layout. Faults have two
 * weights: a well-formed place with unusable numbers is listed in skipped and reading goes on,
 * while a fault in the structure rejects the whole file and empties the result.
 * format_button_layout goes the other way and writes only the levels.
 */
#include "engine/input/layout_file.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace warren {

namespace {

using nlohmann::json;

// The file is four brackets deep; anything much deeper is not ours.
constexpr size_t k_max_depth = 16;

// One check of one member; the first fault wins.
struct Checker {
    // Empty until something fails; later faults do not replace the first.
    std::string fault;

    // Always returns false, so a check can record its fault and leave in one statement.
    bool fail(const std::string& where, const std::string& what) {
        if (fault.empty()) fault = where.empty() ? what : where + ": " + what;
        return false;
    }

    bool number(const json& v, const std::string& where, float lo, float hi, float& out) {
        if (!v.is_number()) return fail(where, "must be a number, not " + v.dump());
        const double d = v.get<double>();
        if (!std::isfinite(d)) return fail(where, "must be a finite number, not " + v.dump());
        // Compared as a double before narrowing, so 1.00000001 is refused although it would round
        // to 1 as a float.
        if (d < lo || d > hi) return fail(where, str(v.dump(), " is outside ", lo, "..", hi));
        out = static_cast<float>(d);
        return true;
    }

    // Fills out member by member, so after a false return it may be partly written and must not be
    // used.
    bool rect(const json& v, const std::string& where, ScreenRect& out) {
        if (!v.is_object())
            return fail(where, "must be a place {\"left\", \"bottom\", \"width\", \"height\"}, not " + v.dump());
        static const char* const names[] = {"left", "bottom", "width", "height"};
        for (const auto& [key, value] : v.items()) {
            bool known = false;
            for (const char* n : names) known = known || key == n;
            if (!known) return fail(where, "unknown member \"" + key + "\" (a place has left, bottom, width and height)");
        }
        // Same order as names, since one index walks both arrays.
        float* slots[] = {&out.left, &out.bottom, &out.width, &out.height};
        for (int i = 0; i < 4; ++i) {
            const std::string at = where + "." + names[i];
            auto it = v.find(names[i]);
            if (it == v.end()) return fail(where, str("\"", names[i], "\" is missing"));
            if (!number(*it, at, 0, 1, *slots[i])) return false;
        }
        // number accepts 0 for each member, so an empty size has to be caught here.
        if (!(out.width > 0) || !(out.height > 0)) return fail(where, "width and height must be above 0");
        // Each member can be in range while the sum is not: left 0.95 with width 0.1 ends at 1.05.
        if (!layout_rect_valid(out))
            return fail(where, str("reaches past the screen (left + width ", out.left + out.width, ", bottom + height ",
                                   out.bottom + out.height, "; at most 1)"));
        return true;
    }

    // A place with the four members, each a finite number: a fault in it is
    // one of its values, not of the file.
    static bool well_formed(const json& v) {
        // Exactly four members, with all four names found below, leaves no room for an unknown
        // one. A width of 1.5 passes here and is only skipped; a width given as text fails the
        // file.
        if (!v.is_object() || v.size() != 4) return false;
        for (const char* n : {"left", "bottom", "width", "height"}) {
            auto it = v.find(n);
            if (it == v.end() || !it->is_number() || !std::isfinite(it->get<double>())) return false;
        }
        return true;
    }

    bool layout(const json& doc, ButtonLayout& out) {
        if (!doc.is_object()) return fail("", "the file must hold a JSON object, not " + std::string(doc.type_name()));
        auto version = doc.find("warren_button_layout");
        if (version == doc.end())
            return fail("", "it has no \"warren_button_layout\" member: not a button-layout file");
        // The version is checked before unknown members, so a file of another version is reported
        // as that. It must be an integer in the JSON: 1.0 is refused.
        if (!version->is_number_integer() || version->get<long long>() != k_button_layout_version)
            return fail("warren_button_layout", str("version ", version->dump(), " is not the version ",
                                                    k_button_layout_version, " this game reads"));
        for (const auto& [key, value] : doc.items())
            if (key != "warren_button_layout" && key != "levels")
                return fail("", "unknown member \"" + key + "\" (the file has warren_button_layout and levels)");
        auto levels = doc.find("levels");
        if (levels == doc.end()) return true;  // an empty layout
        if (!levels->is_object()) return fail("levels", "must be an object of levels, not " + levels->dump());
        for (const auto& [level, controls] : levels->items()) {
            const std::string where = "levels." + level;
            if (level.empty()) return fail("levels", "a level has an empty name");
            if (!controls.is_object()) return fail(where, "must be an object of controls by path, not " + controls.dump());
            // Creates the level's entry even if it has no controls or all of its places are
            // skipped.
            auto& places = out.levels[level];
            for (const auto& [path, place] : controls.items()) {
                if (path.size() < 2 || path[0] != '/')
                    return fail(where, "\"" + path + "\" is not an object path such as \"/UI/Fire\"");
                ScreenRect r;
                // A separate checker for each place: since the first fault wins, a skipped place's
                // fault kept in the shared one would hide a later fault that rejects the file.
                Checker one;
                if (one.rect(place, where + "." + path, r)) {
                    places[path] = r;
                } else if (well_formed(place)) {
                    out.skipped.push_back(one.fault);  // the numbers alone: that control keeps its place
                } else {
                    fault = one.fault;
                    return false;
                }
            }
        }
        return true;
    }
};

// Widening 0.1f gives about 0.1000000015; times 1e5 and rounded that is 10000, so the file shows
// 0.1. Each value moves by at most about 0.000005, well inside the slack of layout_rect_valid.
double rounded(float v) { return std::round(static_cast<double>(v) * 1e5) / 1e5; }

}  // namespace

bool layout_rect_valid(const ScreenRect& r) {
    const float slack = 1e-3f;
    auto in01 = [](float v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    return in01(r.left) && in01(r.bottom) && in01(r.width) && in01(r.height) && r.width > 0 && r.height > 0 &&
           r.left + r.width <= 1 + slack && r.bottom + r.height <= 1 + slack;
}

bool parse_button_layout(std::string_view text, ButtonLayout& out, std::string& error) {
    out = {};
    json doc;
    if (!parse_json_text(text, k_max_depth, "a button-layout file", doc, error)) return false;
    Checker c;
    if (!c.layout(doc, out)) {
        error = c.fault;
        // The checker may have stored several levels before it met the fault, so they are thrown
        // away here.
        out = {};
        return false;
    }
    return true;
}

std::string format_button_layout(const ButtonLayout& layout) {
    // Starts as an object because a default json value is null: an empty layout must write {} for
    // Checker::layout to accept it again.
    json levels = json::object();
    for (const auto& [level, places] : layout.levels) {
        json controls = json::object();
        // The library turns a braced list of pairs that each start with a string into an object,
        // here one with four members.
        for (const auto& [path, r] : places)
            controls[path] = {{"left", rounded(r.left)}, {"bottom", rounded(r.bottom)}, {"width", rounded(r.width)},
                              {"height", rounded(r.height)}};
        levels[level] = std::move(controls);
    }
    json doc = {{"warren_button_layout", k_button_layout_version}, {"levels", std::move(levels)}};
    return doc.dump(2) + "\n";
}

LayoutRead read_button_layout(const std::string& path, ButtonLayout& out, std::string& error) {
    out = {};
    std::error_code ec;
    // If the existence test itself fails, the file is not called missing; the read below is tried
    // and its failure is reported as broken.
    if (!std::filesystem::exists(path, ec) && !ec) return LayoutRead::missing;
    std::string text, why;
    if (!read_text_file(path, k_max_button_layout_bytes, text, why)) {
        error = why;
        return LayoutRead::broken;
    }
    return parse_button_layout(text, out, error) ? LayoutRead::ok : LayoutRead::broken;
}

}  // namespace warren
