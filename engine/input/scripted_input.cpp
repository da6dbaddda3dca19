/*
 * Turns the JSON text of an input script into a list of ScriptStep records ordered by frame.
 * load() reads the file and hands its text to parse(), which checks the nesting, parses the JSON
 * and passes each step to a Parser. The Parser's checks return false at the first fault, and that
 * result runs straight back up to parse(), which hands out the stored message. Steps are gathered
 * in a local result that reaches the caller only when the whole script is sound, so a failed parse
 * leaves the caller's script as it was.
 */
#include "engine/input/scripted_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/text_file.h"

namespace warren {

namespace {

using nlohmann::json;

// Collects the first fault; every check says where it is.
struct Parser {
    std::string source;
    std::string where;  // "step 3 (frame 31)"
    std::string fault;

    // Keeps the first message only and returns false, so a check can end with "return fail(...)".
    // The location comes from where, which parse() and step() must keep up to date; while it is
    // blank the message goes straight from the source to the fault.
    bool fail(const std::string& what) {
        if (fault.empty()) fault = str("input script ", source, ": ", where.empty() ? "" : where + ": ", what);
        return false;
    }

    bool number(const json& v, const std::string& what, float& out) {
        if (!v.is_number()) return fail(str(what, " must be a number, not ", v.dump()));
        double d = v.get<double>();
        // The float limit matters as well as finiteness: 1e39 is a finite double but does not fit
        // a float, and the cast below needs a value in range.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return fail(str(what, " must be a finite number, not ", v.dump()));
        out = static_cast<float>(d);
        return true;
    }

    // The bounds are inclusive and apply to x and y separately; range_text only words the message
    // and must be kept in step with lo and hi. On a fault out may already be written, so callers
    // pass a local and copy it after success.
    bool vector2(const json& v, const std::string& what, Vector2& out, float lo, float hi, const char* range_text) {
        if (!v.is_array() || v.size() != 2) return fail(str(what, " must be a list of two numbers [x, y], not ", v.dump()));
        if (!number(v[0], what + " x", out.x) || !number(v[1], what + " y", out.y)) return false;
        if (out.x < lo || out.x > hi || out.y < lo || out.y > hi)
            return fail(str(what, " ", v.dump(), " is outside ", range_text));
        return true;
    }

    bool keys(const json& v, const char* member, std::vector<Key>& out) {
        if (!v.is_array()) return fail(str("\"", member, "\" must be a list of key names, not ", v.dump()));
        for (const json& e : v) {
            if (!e.is_string()) return fail(str("\"", member, "\" must list key names as text, not ", e.dump()));
            const std::string name = e.get<std::string>();
            // Key::none stands for "not found" here, and "None" gives it too because key_from_name
            // skips that entry. The second lookup is tried only then, and a name that both turn
            // down is a fault.
            Key k = key_from_name(name);
            if (k == Key::none) k = InputState::named_button_key(name);
            if (k == Key::none)
                return fail(str("unknown key name \"", name, "\" in \"", member, "\"", key_name_hint(name),
                                "; key names are listed in README.md under \"Input names\""));
            out.push_back(k);
        }
        return true;
    }

    // Checks only the leading slash; whether an object exists at the path is not known while
    // parsing.
    bool path(const std::string& p, const char* member) {
        if (p.empty() || p[0] != '/') return fail(str("\"", member, "\" names objects by path from the root, like \"/UI/LookJoystick\", not \"", p, "\""));
        return true;
    }

    // Fills one step from its JSON object. The frame is read before the loop because the JSON
    // library walks members in key order, not file order, and "axis" or "button" would otherwise
    // be checked before the messages could name the frame.
    bool step(const json& s, ScriptStep& out) {
        if (!s.is_object()) return fail(str("a step must be an object like {\"frame\": 0, \"hold\": [\"W\"]}, not ", s.dump()));
        auto f = s.find("frame");
        if (f == s.end()) return fail("it has no \"frame\"");
        // 30 is accepted but 30.0 is not, since the library stores it as a floating-point number.
        // An unsigned value too large for int64_t comes out negative and is caught by the first
        // comparison; the upper limit keeps the cast to int below exact.
        if (!f->is_number_integer() || f->get<int64_t>() < 0 || f->get<int64_t>() > std::numeric_limits<int>::max())
            return fail(str("\"frame\" must be a whole number from 0 up, not ", f->dump()));
        out.frame = static_cast<int>(f->get<int64_t>());
        where = str("step ", out.index, " (frame ", out.frame, ")");

        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string& m = it.key();
            const json& v = it.value();
            if (m == "frame" || m == "comment") continue;
            if (m == "hold") { if (!keys(v, "hold", out.hold)) return false; }
            else if (m == "release") { if (!keys(v, "release", out.release)) return false; }
            else if (m == "press") { if (!keys(v, "press", out.press)) return false; }
            else if (m == "axis") {
                if (!v.is_object()) return fail(str("\"axis\" must be an object like {\"Mouse X\": 0.5}, not ", v.dump()));
                for (auto a = v.begin(); a != v.end(); ++a) {
                    // The name must be a known axis, but the value has no range beyond what
                    // number() demands, so 5 or -20 is accepted.
                    if (!InputState::is_axis_name(a.key()))
                        return fail(str("unknown axis \"", a.key(), "\" in \"axis\" (axes are Mouse X, Mouse Y, Mouse ScrollWheel)"));
                    ScriptStep::Axis ax{a.key(), 0};
                    if (!number(a.value(), str("axis \"", a.key(), "\""), ax.value)) return false;
                    out.axes.push_back(ax);
                }
            } else if (m == "mouse_motion") {
                // Motion and wheel amounts are signed, and each component may reach a million
                // either way.
                Vector2 d;
                if (!vector2(v, "\"mouse_motion\"", d, -1e6f, 1e6f, "a million pixels")) return false;
                out.mouse_motion = d;
            } else if (m == "wheel") {
                Vector2 d;
                if (!vector2(v, "\"wheel\"", d, -1e6f, 1e6f, "a million notches")) return false;
                out.wheel = d;
            } else if (m == "pointer") {
                Vector2 p;
                if (!vector2(v, "\"pointer\"", p, 0, 1, "the screen (0..1)")) return false;
                out.pointer = p;
            } else if (m == "fingers") {
                if (!fingers(v, out.fingers)) return false;
            } else if (m == "joystick") {
                if (!v.is_object()) return fail(str("\"joystick\" must be an object like {\"/UI/LookJoystick\": [0.3, 0]}, not ", v.dump()));
                for (auto j = v.begin(); j != v.end(); ++j) {
                    if (!path(j.key(), "joystick")) return false;
                    // Starts with no value, so a null in the script stays "none" and hands the pad
                    // back to fingers, while [0, 0] holds it at rest. The range is per axis: [1,
                    // 1] passes here although its length is about 1.41, and the joystick's filter
                    // cuts it to 1.
                    ScriptStep::JoystickValue jv{j.key(), std::nullopt};
                    if (!j.value().is_null()) {
                        Vector2 val;
                        if (!vector2(j.value(), str("joystick \"", j.key(), "\""), val, -1, 1, "-1..1")) return false;
                        jv.value = val;
                    }
                    out.joysticks.push_back(jv);
                }
            } else if (m == "button") {
                if (!v.is_object()) return fail(str("\"button\" must be an object like {\"/UI/Fire\": \"press\"}, not ", v.dump()));
                for (auto b = v.begin(); b != v.end(); ++b) {
                    if (!path(b.key(), "button")) return false;
                    // A value that is not text takes the same way out as a misspelt action, so one
                    // message covers both.
                    const std::string a = b.value().is_string() ? b.value().get<std::string>() : std::string();
                    ScriptStep::Button sb{b.key(), ScriptButtonAction::press};
                    if (a == "press") sb.action = ScriptButtonAction::press;
                    else if (a == "hold") sb.action = ScriptButtonAction::hold;
                    else if (a == "release") sb.action = ScriptButtonAction::release;
                    else return fail(str("button \"", b.key(), "\" must be \"press\", \"hold\" or \"release\", not ", b.value().dump()));
                    out.buttons.push_back(sb);
                }
            } else {
                // An unknown member stops the script, so a misspelt "relese" cannot leave a key
                // held without notice.
                return fail(str("unknown member \"", m, "\" (a step may have frame, hold, release, press, axis, "
                                "mouse_motion, wheel, pointer, fingers, joystick, button, comment)"));
            }
        }
        return true;
    }

    // Each entry is checked on its own; nothing here matches a "moved" or "ended" to an earlier
    // "began" with the same id.
    bool fingers(const json& v, std::vector<ScriptStep::Finger>& out) {
        if (!v.is_array()) return fail(str("\"fingers\" must be a list like [{\"id\": 1, \"phase\": \"began\", \"at\": [0.2, 0.3]}], not ", v.dump()));
        for (const json& e : v) {
            if (!e.is_object()) return fail(str("a finger must be an object with id, phase and at, not ", e.dump()));
            ScriptStep::Finger fg;
            auto id = e.find("id");
            if (id == e.end() || !id->is_number_integer()) return fail(str("a finger needs a whole-number \"id\": ", e.dump()));
            fg.id = id->get<int64_t>();
            auto ph = e.find("phase");
            const std::string p = ph != e.end() && ph->is_string() ? ph->get<std::string>() : std::string();
            if (p == "began") fg.phase = TouchPhase::began;
            else if (p == "moved") fg.phase = TouchPhase::moved;
            else if (p == "ended") fg.phase = TouchPhase::ended;
            else return fail(str("finger ", fg.id, ": \"phase\" must be \"began\", \"moved\" or \"ended\": ", e.dump()));
            // A finger may end without a position, in which case at stays unset; began and moved
            // must give one.
            auto at = e.find("at");
            if (at != e.end()) {
                Vector2 a;
                if (!vector2(*at, str("finger ", fg.id, " \"at\""), a, 0, 1, "the screen (0..1)")) return false;
                fg.at = a;
            } else if (fg.phase != TouchPhase::ended) {
                return fail(str("finger ", fg.id, " ", p, " needs \"at\": [x, y] (normalised, origin bottom-left)"));
            }
            // Runs after the required members are checked, so a misspelt "phase" is reported as a
            // bad phase first.
            for (auto k = e.begin(); k != e.end(); ++k)
                if (k.key() != "id" && k.key() != "phase" && k.key() != "at")
                    return fail(str("finger ", fg.id, ": unknown member \"", k.key(), "\" (a finger has id, phase, at)"));
            out.push_back(fg);
        }
        return true;
    }
};

}  // namespace

bool ScriptedInput::parse(std::string_view text, std::string source, ScriptedInput& out, std::string* error) {
    Parser p;
    // The name is copied here first because the move into result below leaves source unspecified.
    p.source = source;
    ScriptedInput result;
    result.source = std::move(source);
    // Every way out of parse() after this point goes through here: success moves the result out,
    // failure copies the message if the caller asked for one.
    auto done = [&](bool ok) {
        if (ok) out = std::move(result);
        else if (error) *error = p.fault;
        return ok;
    };

    // A script needs a handful of brackets; far deeper text is refused
    // before parsing (a fault message prints part of the document, and
    // printing nests one call per bracket).
    constexpr size_t k_max_script_depth = 64;
    if (const size_t deep = json_too_deep_offset(text, k_max_script_depth); deep != std::string::npos) {
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + deep, '\n'));
        return done(p.fail(str("line ", line, ": brackets nested more than ", k_max_script_depth,
                               " deep; no script needs that many")));
    }
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        std::string what = e.what();
        if (size_t close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos) what = what.substr(close + 2);
        return done(p.fail("not valid JSON: " + what));
    }
    // Neither member is required: an object without "steps" is a valid script with no steps, for
    // which last_frame() gives -1.
    if (!doc.is_object()) return done(p.fail("the file must hold an object like {\"steps\": [...]}"));
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& m = it.key();
        if (m == "frame_time") {
            float ft = 0;
            if (!p.number(it.value(), "\"frame_time\"", ft)) return done(false);
            // Tested after the narrowing to float, so 1e-50, which becomes 0 there, is refused
            // along with 0 and negative times.
            if (ft <= 0) return done(p.fail(str("\"frame_time\" must be above 0 seconds, not ", it.value().dump())));
            result.frame_time = ft;
        } else if (m == "steps") {
            if (!it.value().is_array()) return done(p.fail("\"steps\" must be a list of steps"));
            size_t i = 0;
            for (const json& s : it.value()) {
                ScriptStep step;
                // Numbered from 0 in file order, before the sort, so messages point at the place
                // in the file.
                step.index = i++;
                // Serves for faults found before the frame is known; step() then replaces it with
                // the longer form.
                p.where = str("step ", step.index);
                if (!p.step(s, step)) return done(false);
                result.steps.push_back(std::move(step));
            }
            // Without this, a fault in a later top-level member would be blamed on the last step.
            p.where.clear();
        } else if (m != "comment") {
            return done(p.fail(str("unknown member \"", m, "\" (the file may have frame_time, steps, comment)")));
        }
    }
    // Steps may be written in any order, and last_frame() relies on the highest frame ending up
    // last. The sort must be stable: frames 30, 0, 30 become 0, 30, 30 with the two at 30 still in
    // file order.
    std::stable_sort(result.steps.begin(), result.steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.frame < b.frame; });
    return done(true);
}

// The path doubles as the source name, so read faults and parse faults begin alike. If the read
// fails, out is not touched.
bool ScriptedInput::load(const std::string& path, ScriptedInput& out, std::string* error) {
    std::string text, why;
    if (!read_text_file(path, k_max_script_file_bytes, text, why)) {
        if (error) *error = str("input script ", path, ": ", why);
        return false;
    }
    return parse(text, path, out, error);
}

}  // namespace warren
