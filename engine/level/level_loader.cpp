/*
 * Turns the JSON text of a level into objects, components and assets in a Scene, or into one
 * message that names the file and, where known, the line of a fault. A Loader works in a fixed
 * order: scan and parse, check keys, merge the base and included files into one document, load
 * assets, create templates and objects, then read component fields. Creation and field reading are
 * split, with pending_ between them, because references and bindings may name objects further
 * down. JSON pointers tie the steps together: positions_ turns one into a line and source_at_ into
 * a file, so code that moves a value in root_ must move its positions too.
 */
#include "engine/level/level_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/names.h"
#include "engine/core/text_file.h"
#include "engine/level/asset_kinds.h"
#include "engine/level/field_list.h"
#include "engine/level/json_positions.h"
#include "engine/level/scene_dump.h"
#include "engine/scene/level_info.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

// Ordered, so that the first fault reported is the first in the file.
using ojson = nlohmann::ordered_json;

// Thrown with the finished message; caught once, in Loader::run.
struct Fault {
    // Complete when thrown, with file and line already in it: a handler further up no longer has
    // the pointer or the Loader that could look them up.
    std::string message;
};

// ---- names and suggestions ---------------------------------------------------

std::string closest(std::string_view name, const std::vector<std::string>& candidates) {
    return closest_name(name, candidates);
}

// Gives "" when nothing is close enough, so callers append the result without a test. asset() and
// read_fields() also use the lack of a suggestion as the sign to say something longer instead.
std::string did_you_mean(std::string_view name, const std::vector<std::string>& candidates) {
    std::string best = closest(name, candidates);
    return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

// For messages about a whole document of the wrong kind, where printing the value itself would say
// little. The default covers the signed, unsigned and floating kinds in which the parser stores
// numbers.
const char* kind_word(const ojson& v) {
    switch (v.type()) {
        case ojson::value_t::null: return "null";
        case ojson::value_t::boolean: return "a bool";
        case ojson::value_t::string: return "a string";
        case ojson::value_t::array: return "a list";
        case ojson::value_t::object: return "an object";
        default: return "a number";
    }
}

// ---- the loader ------------------------------------------------------------------

const std::vector<std::string> k_top_keys = {"base", "include", "assets", "templates", "objects"};
// No "base", and no "objects": include_list() answers "objects" with a message of its own before
// it looks a key up here.
const std::vector<std::string> k_library_keys = {"include", "assets", "templates"};
const std::vector<std::string> k_object_keys = {"name",     "tag",   "layer",      "active",  "position",
                                                "rotation", "scale", "components", "children"};
// "arg" and "args" are both known keys, though read_binding() refuses a binding that gives a value
// for both.
const std::vector<std::string> k_binding_keys = {"target", "call", "arg", "args"};
// Objects nest at most this deep, counted in objects: a root is at depth 0,
// an object in its "children" at 1. Deeper hierarchies are refused rather
// than walked on the stack.
constexpr int k_max_depth = 200;

// One Loader holds one text. The one run() is called on builds the level; take_base() and
// include_list() make further ones that only parse and check, and whose contents are then moved
// into the first. Being an AssetSource lets the loader of one asset ask for another by name while
// it works, which comes back in through find_asset().
class Loader final : public AssetSource {
public:
    // The text is held as a view, so the caller's string must outlive the Loader; the file name
    // and folder are kept as strings of its own.
    Loader(Scene& scene, std::string_view text, std::string file, std::string base_dir)
        : scene_(scene), text_(text), file_(std::move(file)), base_dir_(std::move(base_dir)) {}

    LoadResult run();

private:
    // A component that exists but whose fields are still unread. The raw pointer serves while the
    // level is being built; after waking, run() goes through `ref` instead, as hooks may have
    // removed the component by then. `data` points into root_, so root_ must not be restructured
    // once add_components() has begun to fill the list.
    struct PendingComponent {
        Component* component;
        Ref<Component> ref;
        const ojson* data;
        std::string pointer;
        std::string object_path;
    };

    // ---- messages
    [[noreturn]] void fail(const std::string& pointer, const std::string& context, const std::string& message,
                           int line = 0) const {
        if (line == 0) line = positions_.line(pointer);
        std::string out = file_of(pointer);
        if (line > 0) out += ":" + std::to_string(line);
        out += ": ";
        if (!context.empty()) out += context + ": ";
        out += message;
        throw Fault{std::move(out)};
    }
    std::string describe(const ojson& v, const std::string& pointer) const {
        // The document holds a 0 where a number was too large to parse, so the number as written
        // is fetched from the scan; otherwise the message would quote a 0 that is nowhere in the
        // file.
        if (const std::string* raw = positions_.overflow(pointer)) return *raw;
        std::string s = brief(v, 0);
        // 57 bytes and three dots keep the quoted value within 60.
        if (s.size() > 60) s = s.substr(0, 57) + "...";
        return s;
    }
    // A value as JSON, cut short: the first few elements, three levels deep.
    static std::string brief(const ojson& v, int depth) {
        // The replace handler matters here: by default dump() throws on a string that is not valid
        // UTF-8, and building an error message must not raise another error.
        if (!v.is_structured()) return v.dump(-1, ' ', false, ojson::error_handler_t::replace);
        if (depth >= 3 || v.empty()) return v.is_array() ? (v.empty() ? "[]" : "[...]") : (v.empty() ? "{}" : "{...}");
        std::string out(1, v.is_array() ? '[' : '{');
        size_t n = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++n) {
            // Tested before the fifth element is written: [1,2,3,4,5] gives "[1,2,3,4,...]", while
            // a list of exactly four ends the loop first and is shown whole.
            if (n == 4) {
                out += ",...";
                break;
            }
            if (n) out += ',';
            if (v.is_object()) out += ojson(it.key()).dump(-1, ' ', false, ojson::error_handler_t::replace) + ":";
            out += brief(*it, depth + 1);
        }
        return out + (v.is_array() ? ']' : '}');
    }
    [[noreturn]] void expected(const ojson& v, const std::string& pointer, const std::string& context,
                               const std::string& what) const {
        fail(pointer, context, "expected " + what + ", got " + describe(v, pointer));
    }
    int line_of(const GameObject* o) const {
        // Gives 0 for an object this load did not make, such as a template already in the scene.
        // Callers word their message differently when there is no line.
        auto it = pointer_of_.find(o);
        return it == pointer_of_.end() ? 0 : positions_.line(it->second);
    }
    void parse();
    void check_duplicate_keys() const;
    std::string context_of(const std::string& pointer) const;

    // ---- included libraries
    struct Source {
        std::string file;       // as messages name it
        std::string dir;        // its folder: its includes and asset files resolve against it
        std::string canonical;  // the file however it was named; "" for a level read from memory
    };
    void take_includes();
    void take_base(std::vector<size_t>& chain);
    void include_list(Loader& from, size_t from_source, std::vector<size_t>& chain);
    void take_library(Loader& lib, size_t source);
    const Source* source_of(const std::string& pointer) const;
    const std::string& file_of(const std::string& pointer) const;
    const std::string& base_dir_of(const std::string& pointer) const;
    std::string place_of(const std::string& pointer) const;

    // ---- assets
    void check_asset_kinds(const ojson& assets) const;
    void load_assets(const ojson& assets);
    std::shared_ptr<void> load_asset(const std::string& kind, const std::string& name);
    std::shared_ptr<void> asset(const std::string& kind, const std::string& name, std::string& why);
    std::shared_ptr<void> find_asset(AssetContext& asking, std::string_view kind, std::string_view name,
                                     const std::string& field) override;

    // ---- building
    GameObject& build(const ojson& j, const std::string& pointer, GameObject* parent, bool is_template,
                      const std::string& label, int depth);
    void add_components(GameObject& o, const ojson& list, const std::string& pointer);
    void read_component(const PendingComponent& p);
    void read_fields(std::vector<FieldSlot> slots, const ojson& j, const std::string& pointer,
                     const std::string& where, const std::string& owner_label, bool skip_component_keys);
    void check_binding_circles() const;

    // ---- values
    double read_number(const ojson& v, const std::string& pointer, const std::string& context, const char* what) const;
    float read_float(const ojson& v, const std::string& pointer, const std::string& context) const;
    int32_t read_int(const ojson& v, const std::string& pointer, const std::string& context) const;
    Vector3 read_vector(const ojson& v, const std::string& pointer, const std::string& context) const;
    Vector2 read_vector2(const ojson& v, const std::string& pointer, const std::string& context) const;
    // One argument of kind `k`; `wrong` starts the message for a value of another kind.
    OperationArg read_arg(const ojson& a, const std::string& pointer, const std::string& context, ArgKind k,
                          const std::string& wrong) const;
    Quaternion read_rotation(const ojson& v, const std::string& pointer, const std::string& context) const;
    GameObject* read_reference(const ojson& v, const std::string& pointer, const std::string& context) const;
    GameObject* resolve_path(const std::string& text, const std::string& pointer, const std::string& context) const;
    void read_binding(const ojson& v, const std::string& pointer, const std::string& context, Binding& out) const;
    void read_value(const ojson& v, const std::string& pointer, const FieldType& t, void* dst,
                    const std::string& where, const std::string& field, const FieldRule& rule);
    double follow_rule(const FieldRule& rule, double v, const ojson& j, const std::string& pointer,
                       const std::string& context);

    Scene& scene_;
    std::string_view text_;
    std::string file_;
    std::string base_dir_;
    // Describes root_ as it stands after merging, not just the text of this file: take_base() and
    // take_library() graft the lines of each value they move in.
    JsonPositions positions_;
    // pending_ and assets_json_ point into this document, so all merging has to be over before
    // either of them is set.
    ojson root_;
    // Objects without a parent only, in the order made. A failed load destroys exactly these, and
    // a good one hands them to the caller.
    std::vector<Ref<GameObject>> made_roots_, made_templates_;
    std::vector<PendingComponent> pending_;
    // Values their fields' rules warn about, for each of pending_, in file order.
    std::vector<std::vector<std::string>> rule_warnings_;
    size_t reading_ = 0;  // the one of pending_ whose fields are being read
    std::unordered_map<const GameObject*, std::string> pointer_of_;
    const ojson* assets_json_ = nullptr;  // the level's "assets", once every section is known to be sound
    // Finished assets by kind, then name. An asset still being loaded is in loading_ and not here,
    // and asset() tells a circle from a cached result by that difference.
    std::map<std::string, std::map<std::string, std::shared_ptr<void>>> assets_;
    std::vector<std::pair<std::string, std::string>> loading_;  // kind and name, outermost first
    std::optional<Fault> deferred_;  // a fault of an asset another one asked for, passed on once that one returns
    std::vector<Source> sources_;    // [0]: this file, then each file it includes, once each
    std::unordered_map<std::string, size_t> source_at_;      // "/templates/7", "/assets/clips/boom" -> its source
    std::unordered_map<std::string, std::string> template_at_;  // template name -> pointer of the first of that name
};

// ---- parsing ---------------------------------------------------------------------

void Loader::parse() {
    // Text of nothing but white space gets its own message, since the parser could only report an
    // unexpected end of input.
    if (text_.find_first_not_of(" \t\r\n") == std::string_view::npos)
        throw Fault{file_ + ": is empty; a level is a JSON object {\"objects\": [...]}"};
    // The scan must come before the parser: the depth limit and the patched text both depend on
    // what it found.
    positions_ = JsonPositions::scan(text_);
    if (const size_t deep = positions_.too_deep_offset(); deep != std::string_view::npos) {
        const TextPosition at = position_of(text_, deep);
        throw Fault{file_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": values nested more than " +
                    std::to_string(JsonPositions::k_max_depth) + " deep; no level needs that many"};
    }
    // In the patched text 1e999 has become a 0 with four bytes of padding. The lengths agree, so
    // an offset the parser reports for `patched` can be used on text_ in the handler below.
    const std::string patched = positions_.patched_text(text_);
    try {
        root_ = ojson::parse(patched, nullptr, true, /*ignore_comments=*/true);
    } catch (const ojson::parse_error& e) {
        // The parser counts the bytes it has read, starting at 1, so byte 1 is offset 0. When the
        // input ends too early the offset can lie at or past the end of the text, hence the size
        // checks before text_ is indexed.
        size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error
        // while parsing object key - unexpected '}'; expected string literal" -> the part after " - ".
        std::string detail = e.what();
        // The search starts at "parse error" with a space, which skips the bracketed id and its
        // "parse_error"; the next ": " then ends the parser's own position. That position is
        // dropped because the message gives one worked out from text_.
        if (size_t p = detail.find(": ", detail.find("parse error")); p != std::string::npos) detail = detail.substr(p + 2);
        if (size_t p = detail.find(" - "); detail.rfind("syntax error", 0) == 0 && p != std::string::npos)
            detail = detail.substr(p + 3);
        // The parser's "last read" may hold much more than the token; name the token ourselves.
        if (size_t p = detail.find("; last read: '"); p != std::string::npos) {
            // The 14 is the length of "; last read: '", so the search begins inside the quoted
            // token. The token ends at "'; " when an "expected ..." part follows, else at the last
            // quote. "invalid literal; last read: 'tru}'" is cut down to "invalid literal".
            size_t end = detail.find("'; ", p + 14);
            if (end == std::string::npos) end = detail.rfind('\'');
            detail.erase(p, end + 1 - p);
        }
        auto word_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+' || ch == '.'; };
        if (detail.rfind("invalid literal", 0) == 0 && offset < text_.size()) {
            // The parser stops at the first character that does not fit, which can be inside the
            // word or just past it. For nan it expects null and stops at the "a"; for tru} it
            // stops at the brace, one step after the word. So step back if not on a word
            // character, then widen to both ends.
            size_t a = offset;
            if (!word_char(text_[a]) && a > 0) --a;
            while (a > 0 && word_char(text_[a - 1])) --a;
            size_t b = a;
            while (b < text_.size() && word_char(text_[b])) ++b;
            if (b > a) {
                // 15 is the length of "invalid literal", so the word lands right after it: invalid
                // literal "nan". Moving the offset to the start of the word also makes the column
                // point there and lets the NaN and infinity hint below match the whole word.
                detail.insert(15, " " + in_quotes(text_.substr(a, b - a)));
                offset = a;
            }
        }
        const TextPosition at = position_of(text_, offset);
        std::string hint;
        const std::string_view rest = offset < text_.size() ? text_.substr(offset) : std::string_view{};
        if (!rest.empty() && (rest[0] == '}' || rest[0] == ']')) {
            // For [1, 2, ] the parser complains about the bracket, but the mistake is the comma
            // before it. Walking back over white space finds out whether there is one.
            size_t k = offset;
            while (k > 0 && std::isspace(static_cast<unsigned char>(text_[k - 1]))) --k;
            if (k > 0 && text_[k - 1] == ',') hint = " (JSON allows no comma before a closing '}' or ']')";
        }
        for (const char* word : {"NaN", "nan", "Infinity", "-Infinity", "inf", "-inf"})
            if (rest.rfind(word, 0) == 0) hint = " (JSON has no NaN or infinity: levels take finite numbers)";
        if (!rest.empty() && rest[0] == '\'') hint = " (strings take double quotes)";
        throw Fault{file_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": syntax error: " +
                    detail + hint};
    }
}

// Who a JSON pointer belongs to, for messages found before anything is built:
// "/objects/0/children/1/components/2/mass" -> "/Level/Door: Hinge".
std::string Loader::context_of(const std::string& pointer) const {
    // Works on a document nothing has been checked in yet, since check_duplicate_keys() runs
    // straight after parsing. So each step tests the kind of a value before using it, and a step
    // that leads nowhere ends the walk with the context found so far.
    std::vector<std::string> segments;
    for (size_t i = 1; i <= pointer.size();) {
        size_t j = pointer.find('/', i);
        if (j == std::string::npos) j = pointer.size();
        std::string part = pointer.substr(i, j - i);
        for (size_t k; (k = part.find("~1")) != std::string::npos;) part.replace(k, 2, "/");
        for (size_t k; (k = part.find("~0")) != std::string::npos;) part.replace(k, 2, "~");
        segments.push_back(std::move(part));
        i = j + 1;
    }
    const ojson* at = &root_;
    std::string path, context;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& p = segments[i];
        const ojson* next = nullptr;
        // An object is entered by key, a list by decimal index; the digit test keeps std::stoul
        // from being handed a word.
        if (at->is_object() && at->contains(p)) next = &(*at)[p];
        else if (at->is_array() && !p.empty() && std::all_of(p.begin(), p.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) && std::stoul(p) < at->size())
            next = &(*at)[std::stoul(p)];
        if (!next) break;
        // An entry is an object if it stands directly in "objects" or "templates", or in a
        // "children" list below one. The path test keeps a "children" key elsewhere, inside an
        // asset for instance, from starting a path.
        const bool object_list = (i == 1 && (segments[0] == "objects" || segments[0] == "templates")) ||
                                 (i >= 2 && segments[i - 1] == "children" && !path.empty());
        if (object_list && next->is_object()) {
            // The name may be missing or of the wrong kind at this stage; "?" holds its place so
            // that the rest of the path still helps.
            const ojson* name = next->contains("name") ? &(*next)["name"] : nullptr;
            const std::string n = name && name->is_string() ? name->get<std::string>() : "?";
            path = path.empty() ? (segments[0] == "templates" ? "#" : "/") + n : path + "/" + n;
            context = path;
        } else if (i >= 1 && segments[i - 1] == "components" && next->is_object() && !path.empty()) {
            const ojson* type = next->contains("type") ? &(*next)["type"] : nullptr;
            // Later segments, such as the field name in the example above, match no case and leave
            // this context as it is.
            context = path + ": " + (type && type->is_string() ? type->get<std::string>() : "component");
        } else if (segments[0] == "assets" && i <= 2) {
            // Grows by one part a step and stops at the asset's name: "assets", "assets.clips",
            // "assets.clips.boom".
            context = i == 0 ? "assets" : context + "." + p;
        }
        at = next;
    }
    return context;
}

void Loader::check_duplicate_keys() const {
    // Only the first duplicate recorded is reported, as a load stops at one fault. This has to
    // come from the scan: by now root_ holds one value for the key and shows no trace of the
    // other.
    const auto& dups = positions_.duplicate_keys();
    if (dups.empty()) return;
    const auto& d = dups.front();
    // The context is that of the object holding the key, so the last segment is cut off: for
    // "/objects/0/tag" it is "/objects/0".
    const std::string parent = d.pointer.substr(0, d.pointer.rfind('/'));
    // The line is passed in because both values share one pointer, and a lookup by pointer could
    // not say which of them is meant.
    fail(d.pointer, context_of(parent),
         in_quotes(d.key) + " is given twice (first on line " + std::to_string(d.first_line) + ")", d.line);
}

// ---- included libraries ----------------------------------------------------------------

// A level's "include" lists library files (relative to the level's folder)
// whose templates and assets it takes in as if they were its own. Their
// templates go after the level's own in "templates" and their assets into
// "assets", each with its positions under the pointer it gets there, so that
// everything after this reads one document; source_at_ keeps the file each
// came from, for messages and for the folder that asset files resolve
// against. Libraries may include others; a file included twice over is
// taken in once, and one that comes round to itself is refused.
void Loader::take_includes() {
    namespace fs = std::filesystem;
    // With an error_code these calls report trouble through it instead of throwing. The label of a
    // level read from memory need not be a file; its canonical name is then "", which the base
    // check treats as "cannot be compared".
    std::error_code ec;
    const bool on_disk = fs::is_regular_file(file_, ec);
    sources_.push_back({file_, base_dir_, on_disk ? fs::weakly_canonical(file_, ec).string() : ""});
    // The level's own sections, checked as they will be read, before anything joins them.
    if (root_.contains("templates")) {
        // The level's own template names are recorded before any library's, so a clash is reported
        // in the library and points back here. emplace keeps the first of two equal names within
        // the level itself; that duplicate is refused later, in build().
        const ojson& list = root_["templates"];
        if (!list.is_array()) expected(list, "/templates", "templates", "a list of objects");
        for (size_t i = 0; i < list.size(); ++i) {
            const ojson& t = list[i];
            if (t.is_object() && t.contains("name") && t["name"].is_string())
                template_at_.emplace(t["name"].get<std::string>(), pointer_child("/templates", i));
        }
    }
    // Checked while the section holds nothing but the level's own entries. take_library() then
    // relies on "assets" being an object of objects when it inserts into it.
    if (root_.contains("assets")) check_asset_kinds(root_["assets"]);
    // Both sections exist before the first library joins them: a key added to
    // the root later would move the include list being read.
    if (!root_.contains("templates")) root_["templates"] = ojson::array();
    if (!root_.contains("assets")) root_["assets"] = ojson::object();
    if (!root_.contains("objects")) root_["objects"] = ojson::array();
    // Holds indices into sources_, not references, because sources_ grows while files are taken
    // in. The level itself is entry 0, so a library that includes the level counts as a circle.
    std::vector<size_t> chain{0};
    // The base goes first. A library that both the base and this level list is therefore taken in
    // through the base, and include_list() skips it the second time.
    if (root_.contains("base")) take_base(chain);
    if (root_.contains("include")) include_list(*this, 0, chain);
}

// A level's "base" names another level (relative to this one's folder) that
// it starts from: the base's objects come first, then the level's own, and
// the base's templates, assets and included libraries are the level's as
// well, as a library's are. Faults inside the base name the base's file and
// line. A base has no base of its own, so a variant of a level stays one
// step from the level it varies.
void Loader::take_base(std::vector<size_t>& chain) {
    namespace fs = std::filesystem;
    const ojson& entry = root_["base"];
    if (!entry.is_string() || entry.get<std::string>().empty())
        expected(entry, "/base", "base", "the name of a level file, relative to this file's folder");
    const std::string name = entry.get<std::string>();
    const std::string context = "base " + in_quotes(name);
    // Normalized for reading: "levels/../lib/fx.json" is shown as "lib/fx.json". The name in
    // messages comes from this path, while comparisons use the canonical one below.
    const fs::path path = (fs::path(sources_[0].dir) / name).lexically_normal();
    const std::string label = path.string();
    std::error_code ec;
    // The canonical form lets two spellings of one file compare equal. The weak variant accepts a
    // path that does not exist, so a missing file gets as far as read_text_file(), which supplies
    // the reason.
    const std::string canonical = fs::weakly_canonical(path, ec).string();
    if (!sources_[0].canonical.empty() && canonical == sources_[0].canonical)
        fail("/base", context, "a level cannot be its own base");

    std::string text, why;
    if (!read_text_file(label, k_max_level_file_bytes, text, why)) fail("/base", context, label + ": " + why);
    // Run() is not called on this Loader, so it makes nothing in the scene. It views the local
    // `text`; by the end of this function its values and lines have been moved or copied into this
    // Loader, and both can go.
    Loader base(scene_, text, label, path.parent_path().string());
    try {
        base.parse();
    } catch (const Fault& f) {
        // A base that cannot be parsed is reported at the line that names it, with the base's own
        // position inside the message. Once it has parsed, faults go through base.fail() and name
        // the base's file directly.
        fail("/base", context, f.message);  // not JSON: said where it is named, and where in it
    }
    base.check_duplicate_keys();
    if (!base.root_.is_object())
        base.fail("", "", std::string("expected a level object {\"objects\": [...]}, got ") + kind_word(base.root_));
    // "base" is one of the known top keys, so it has to be refused here before the general check
    // would let it pass.
    for (const auto& [key, value] : base.root_.items()) {
        if (key == "base")
            base.fail("/base", "", "a base level cannot have a base of its own (" + file_ + " starts from this one)");
        if (std::find(k_top_keys.begin(), k_top_keys.end(), key) == k_top_keys.end())
            base.fail(pointer_child("", key), "", "unknown key " + in_quotes(key) + did_you_mean(key, k_top_keys) +
                                                      "; a level takes base, include, assets, templates and objects");
    }
    // Registered before its includes are read: they resolve against this entry's folder, and a
    // file that leads back to the base is recognized by its canonical name.
    sources_.push_back({label, path.parent_path().string(), canonical});
    const size_t me = sources_.size() - 1;

    // The base's objects go first: the level's own move up past them, with their lines.
    if (base.root_.contains("objects")) {
        ojson& theirs = base.root_["objects"];
        if (!theirs.is_array()) base.expected(theirs, "/objects", "objects", "a list of objects");
        ojson& own = root_["objects"];
        if (!own.is_array()) expected(own, "/objects", "objects", "a list of objects");
        const size_t k = theirs.size();
        // A copy, because the ranges moved from and to overlap. With one base object, the level's
        // object 0 moves to index 1, where the lines of its object 1 still stand; reading from the
        // copy gives each object its own lines.
        const JsonPositions own_lines = positions_;
        for (size_t i = own.size(); i-- > 0;)
            positions_.graft(own_lines, pointer_child("/objects", i), pointer_child("/objects", i + k));
        ojson merged = ojson::array();
        // Base objects keep their index, so the pointer is the same on both sides. Each gets a
        // source_at_ entry; the level's own objects get none, and file_of() falls back to this
        // file for them.
        for (size_t j = 0; j < k; ++j) {
            const std::string at = pointer_child("/objects", j);
            merged.push_back(std::move(theirs[j]));
            positions_.graft(base.positions_, at, at);
            source_at_[at] = me;
        }
        // With two base objects and three of its own, the level's come to stand at 2, 3 and 4, as
        // the grafts above already assumed.
        for (ojson& o : own) merged.push_back(std::move(o));
        own = std::move(merged);
    }
    if (base.root_.contains("include")) {
        // On the chain only while its own includes are being taken in. Left there, it would make a
        // later, unrelated include of the same file look like a circle.
        chain.push_back(me);
        include_list(base, me, chain);
        chain.pop_back();
    }
    // Takes the templates and assets; the objects have been dealt with above, and take_library()
    // does not look at them.
    take_library(base, me);
}

// Takes in the files that `from` (this level, or a library being taken in)
// lists; `chain` is the files being taken in, outermost first.
void Loader::include_list(Loader& from, size_t from_source, std::vector<size_t>& chain) {
    namespace fs = std::filesystem;
    const ojson& list = from.root_["include"];
    // Faults in the list go through `from`, whose file and lines they belong to, not through the
    // level that leads to it.
    if (!list.is_array()) from.expected(list, "/include", "include", "a list of library files [\"lib/effects.json\"]");
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string ep = pointer_child("/include", i);
        const ojson& entry = list[i];
        if (!entry.is_string() || entry.get<std::string>().empty())
            from.expected(entry, ep, "include", "the name of a library file, relative to this file's folder");
        const std::string name = entry.get<std::string>();
        const std::string context = "include " + in_quotes(name);
        const fs::path path = (fs::path(sources_[from_source].dir) / name).lexically_normal();
        const std::string label = path.string();
        std::error_code ec;
        const std::string canonical = fs::weakly_canonical(path, ec).string();
        // This must come before the test for files already taken in: a file on the chain is in
        // sources_ as well, and would be skipped in silence. If a.json includes b.json and b.json
        // includes a.json, the match is at k = 0 and the ring reads "a.json -> b.json -> a.json".
        for (size_t k = 0; k < chain.size(); ++k) {
            if (sources_[chain[k]].canonical != canonical) continue;
            std::string ring;
            for (size_t j = k; j < chain.size(); ++j) ring += sources_[chain[j]].file + " -> ";
            from.fail(ep, context, "files that include each other in a circle: " + ring + label);
        }
        // If two libraries both include a third, it is taken in through the first of them and
        // passed over here for the second. Taking it in again would fail on its own names as
        // duplicates.
        if (std::any_of(sources_.begin(), sources_.end(), [&](const Source& s) { return s.canonical == canonical; }))
            continue;  // taken in already, through another file

        std::string text, why;
        if (!read_text_file(label, k_max_level_file_bytes, text, why)) from.fail(ep, context, label + ": " + why);
        // Made only to parse and check. Its root_ is emptied into this Loader by take_library(),
        // and its text can go at the end of the iteration.
        Loader lib(scene_, text, label, path.parent_path().string());
        try {
            lib.parse();
        } catch (const Fault& f) {
            from.fail(ep, context, f.message);  // not JSON: said where it is included, and where in it
        }
        lib.check_duplicate_keys();
        if (!lib.root_.is_object())
            lib.fail("", "", std::string("expected a library object {\"templates\": [...], \"assets\": {...}}, got ") +
                                 kind_word(lib.root_));
        for (const auto& [key, value] : lib.root_.items()) {
            if (key == "objects")
                lib.fail("/objects", "", "a library holds templates and assets only; objects belong in the level that includes it");
            if (std::find(k_library_keys.begin(), k_library_keys.end(), key) == k_library_keys.end())
                lib.fail(pointer_child("", key), "", "unknown key " + in_quotes(key) + did_you_mean(key, k_library_keys) +
                                                         "; a library takes include, assets and templates");
        }
        sources_.push_back({label, path.parent_path().string(), canonical});
        const size_t me = sources_.size() - 1;
        // A library's includes are merged before the library itself. If both define a template of
        // one name, the included file keeps it and the fault is reported in the file that includes
        // it.
        if (lib.root_.contains("include")) {
            chain.push_back(me);
            include_list(lib, me, chain);
            chain.pop_back();
        }
        take_library(lib, me);
    }
}

// Moves a library's templates and assets into this level's, refusing a name
// that another file already gives a template or an asset of that kind.
void Loader::take_library(Loader& lib, size_t source) {
    if (lib.root_.contains("templates")) {
        ojson& list = lib.root_["templates"];
        if (!list.is_array()) lib.expected(list, "/templates", "templates", "a list of objects");
        ojson& mine = root_["templates"];
        for (size_t j = 0; j < list.size(); ++j) {
            // mine.size() is the index the template is about to get, so this must be worked out
            // before the push_back: with three templates in place, the library's first becomes
            // "/templates/3".
            const std::string from = pointer_child("/templates", j), to = pointer_child("/templates", mine.size());
            const ojson& t = list[j];
            // An entry that is no object or has no usable name is moved all the same. build()
            // refuses it later, with the library's file and line, as both have moved with it.
            if (t.is_object() && t.contains("name") && t["name"].is_string()) {
                const std::string name = t["name"].get<std::string>();
                // When the name is taken, `first` is the entry already there, and its pointer
                // gives the file and line for the message. That works for two equal names within
                // one library as well, because the earlier one has been grafted by then.
                auto [first, fresh] = template_at_.emplace(name, to);
                if (!fresh)
                    lib.fail(pointer_child(from, "name"), "#" + name,
                             "duplicate template name " + in_quotes(name) + ": " + place_of(first->second) +
                                 " has one too; a level and the files it includes share one set of template names");
            }
            mine.push_back(std::move(list[j]));
            positions_.graft(lib.positions_, from, to);
            source_at_[to] = source;
        }
    }
    if (lib.root_.contains("assets")) {
        ojson& assets = lib.root_["assets"];
        lib.check_asset_kinds(assets);
        ojson& mine = root_["assets"];
        for (auto& [kind, section] : assets.items()) {
            // Operator[] adds a null for a kind not seen so far, which becomes an empty object
            // before anything is put into it.
            ojson& into = mine[kind];
            if (into.is_null()) into = ojson::object();
            for (auto& [name, data] : section.items()) {
                // Assets are keyed by kind and name, not by index, so the pointer is the same
                // before and after the move. It also finds the asset already there when the name
                // clashes.
                const std::string p = pointer_child(pointer_child("/assets", kind), name);
                if (into.contains(name))
                    lib.fail(p, "assets." + kind + "." + name,
                             "duplicate asset name: " + place_of(p) + " has " + kind + "." + name +
                                 " too; a level and the files it includes share one set of asset names");
                into[name] = std::move(data);
                positions_.graft(lib.positions_, p, p);
                source_at_[p] = source;
            }
        }
    }
}

// The library a merged pointer's template or asset came from; nullptr for
// the level's own.
const Loader::Source* Loader::source_of(const std::string& pointer) const {
    if (source_at_.empty()) return nullptr;
    // "/templates/7..." and "/assets/clips/boom..." are keyed by their first two and three parts.
    size_t cut = 0;
    // Cuts the pointer at successive slashes and looks up whole prefixes, so "/templates/7" cannot
    // match "/templates/70". For "/templates/7/name" the first cut, "/templates", is skipped and
    // the second is a key. "/assets/clips/boom/file" is found at the third. A cut of npos means
    // the whole pointer was tried, which ends the loop.
    for (int parts = 1; parts <= 3 && cut != std::string::npos; ++parts) {
        cut = pointer.find('/', cut + 1);
        if (parts < 2) continue;
        if (auto it = source_at_.find(pointer.substr(0, cut)); it != source_at_.end()) return &sources_[it->second];
    }
    return nullptr;
}

const std::string& Loader::file_of(const std::string& pointer) const {
    const Source* s = source_of(pointer);
    return s ? s->file : file_;
}

const std::string& Loader::base_dir_of(const std::string& pointer) const {
    const Source* s = source_of(pointer);
    return s ? s->dir : base_dir_;
}

// "levels/lib/fx.json:12": the file and line of a merged pointer.
std::string Loader::place_of(const std::string& pointer) const {
    const int line = positions_.line(pointer);
    return file_of(pointer) + (line > 0 ? ":" + std::to_string(line) : "");
}

// ---- assets ------------------------------------------------------------------------

void Loader::check_asset_kinds(const ojson& assets) const {
    // Run on each file's assets by themselves, and on the merged section again before loading.
    // That is why load_asset() can use the loader AssetKinds::find() returns without testing it.
    if (!assets.is_object()) expected(assets, "/assets", "assets", "an object of asset kinds (\"clips\": {...})");
    for (const auto& [kind, section] : assets.items()) {
        const std::string kp = pointer_child("/assets", kind);
        if (!AssetKinds::find(kind)) {
            const auto known = AssetKinds::names();
            fail(kp, "assets", "unknown asset kind " + in_quotes(kind) + did_you_mean(kind, known) +
                                   (known.empty() ? "; this build loads no assets" : "; known: " + join(known)));
        }
        if (!section.is_object()) expected(section, kp, "assets." + kind, "an object of named assets");
    }
}

// Every section is checked first, then every asset is loaded in file order;
// one that names another further down has that one loaded on the spot.
void Loader::load_assets(const ojson& assets) {
    check_asset_kinds(assets);
    // Set only after the check, because asset() and load_asset() go into the sections without
    // testing their kinds.
    assets_json_ = &assets;
    // An asset that another one asked for earlier is in assets_ by now and is not loaded a second
    // time.
    for (const auto& [kind, section] : assets.items())
        for (const auto& [name, data] : section.items())
            if (!assets_[kind].count(name)) load_asset(kind, name);
}

std::shared_ptr<void> Loader::load_asset(const std::string& kind, const std::string& name) {
    const ojson& data = assets_json_->at(kind).at(name);
    const std::string np = pointer_child(pointer_child("/assets", kind), name);
    const std::string where = "assets." + kind + "." + name;
    // Asset loaders read plain JSON: a number too large for a double
    // would reach them as the 0 that stands in for it.
    if (const std::string big = positions_.first_overflow_under(np); !big.empty())
        fail(big, where, *positions_.overflow(big) + " is not a finite number");
    // `this` is the way back in: a loader that asks its context for another asset reaches
    // find_asset(), and from there possibly load_asset() again, one level deeper. The folder is
    // that of the file the asset came from, which for a library is not the level's.
    AssetContext ctx(kind, name, base_dir_of(np), this);
    std::shared_ptr<void> made;
    // Marks the asset as under way for the whole of its loader's run, so that asset() can
    // recognize a request that comes round to it.
    loading_.emplace_back(kind, name);
    try {
        // The loader receives a copy as plain nlohmann::json, so it cannot change the level's
        // document. What it throws as a std::exception becomes a fault at the asset's line.
        made = (*AssetKinds::find(kind))(nlohmann::json(data), ctx);
    } catch (const std::exception& e) {
        fail(np, where, std::string("could not be loaded: ") + e.what());
    }
    loading_.pop_back();
    // Looked at before the context's own error. When an asset failed because one it names failed,
    // find_asset() has left both: a general remark in the context, and here the real fault with
    // its place. The real one is passed on, through as many levels of asking as there are.
    if (deferred_) {
        Fault f = std::move(*deferred_);
        deferred_.reset();
        throw f;
    }
    // The context's position is appended to the asset's pointer, so the line can be that of the
    // field at fault and not just of the asset.
    if (ctx.failed()) fail(np + ctx.at(), where, ctx.message());
    if (!made) fail(np, where, "could not be loaded");
    assets_[kind][name] = made;
    return made;
}

// The level's own asset of that kind and name (loaded now if the file lists
// it further down), else a built-in of the kind; nullptr with `why` when
// there is neither. Throws the named asset's own fault.
std::shared_ptr<void> Loader::asset(const std::string& kind, const std::string& name, std::string& why) {
    // Stays null if the level has no assets of this kind. Built-ins are then the only candidates,
    // and the closing message can say that the whole section is absent.
    const ojson* section = nullptr;
    if (assets_json_)
        if (auto it = assets_json_->find(kind); it != assets_json_->end()) section = &*it;
    if (section && section->contains(name)) {
        // The level's own asset is looked for before the built-ins, so it wins over a built-in of
        // the same name. The cache comes before the circle test, since a finished asset may be
        // named as often as anyone likes.
        if (auto it = assets_[kind].find(name); it != assets_[kind].end()) return it->second;
        // If clips.a asks for clips.b and that asks for clips.a, loading_ holds both and the match
        // is at 0: "clips.a -> clips.b -> clips.a". Assets that merely led to the circle stand
        // before i and are left out.
        for (size_t i = 0; i < loading_.size(); ++i) {
            if (loading_[i].first != kind || loading_[i].second != name) continue;
            std::string chain;
            for (size_t j = i; j < loading_.size(); ++j) chain += loading_[j].first + "." + loading_[j].second + " -> ";
            why = "assets that name each other in a circle: " + chain + kind + "." + name;
            return nullptr;
        }
        return load_asset(kind, name);
    }
    if (std::shared_ptr<void> b = AssetKinds::builtin(kind, name)) return b;
    // Suggestions draw on the built-ins and the level's own names alike, as either would have been
    // accepted.
    std::vector<std::string> names = AssetKinds::builtin_names(kind);
    if (section)
        for (const auto& [n, data] : section->items()) names.push_back(n);
    std::string hint = did_you_mean(name, names);
    if (hint.empty() && !section) hint = ": the level's assets have no " + in_quotes(kind);
    why = "no " + kind + " asset named " + in_quotes(name) + hint;
    return nullptr;
}

std::shared_ptr<void> Loader::find_asset(AssetContext& asking, std::string_view kind, std::string_view name,
                                         const std::string& field) {
    std::string why;
    try {
        // An asset that does not exist is reported through the asking context. One that exists but
        // fails to load arrives as a Fault, which is caught here and kept. In both cases the
        // asking loader sees nullptr and must be able to return normally with it.
        if (std::shared_ptr<void> found = asset(std::string(kind), std::string(name), why)) return found;
    } catch (Fault& f) {
        // Thrown past the asking loader's own code would leave it half done;
        // it is handed on once that loader returns.
        deferred_ = std::move(f);
        asking.error(field + ": " + in_quotes(name) + " could not be loaded", "/" + field);
        return nullptr;
    }
    asking.error(field + ": " + why, "/" + field);
    return nullptr;
}

// ---- objects -------------------------------------------------------------------------

GameObject& Loader::build(const ojson& j, const std::string& pointer, GameObject* parent, bool is_template,
                          const std::string& label, int depth) {
    if (!j.is_object()) expected(j, pointer, label, "an object {\"name\": ...}");
    // Checked before anything is made for this object. Roots come in at depth 0, so 199 is the
    // last depth accepted.
    if (depth >= k_max_depth)
        fail(pointer, label, "objects nested more than " + std::to_string(k_max_depth) + " deep");
    for (const auto& [key, value] : j.items())
        if (std::find(k_object_keys.begin(), k_object_keys.end(), key) == k_object_keys.end()) {
            const std::string n = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
            // The object does not exist yet, so its path is put together from the parent's path
            // and the name, if there is a usable one; otherwise the label, such as "objects[3]",
            // has to do.
            const std::string where = n.empty() ? label : (parent ? parent->path() + "/" : (is_template ? "#" : "/")) + n;
            fail(pointer_child(pointer, key), where,
                 "unknown key " + in_quotes(key) + did_you_mean(key, k_object_keys) + "; an object takes " + join(k_object_keys));
        }
    if (!j.contains("name")) fail(pointer, label, "an object needs a \"name\"");
    const ojson& jn = j["name"];
    const std::string np = pointer_child(pointer, "name");
    if (!jn.is_string()) expected(jn, np, label, "a name (a string)");
    const std::string name = jn.get<std::string>();
    if (name.empty()) fail(np, label, "a name may not be empty");
    // resolve_path() splits at each slash, so an object named "A/B" could not be reached by any
    // reference.
    if (name.find('/') != std::string::npos) fail(np, label, "a name may not contain '/', which separates the names in a path: " + in_quotes(name));

    // Only the top object of a template needs a unique name; its children are reached through it.
    // The lookup also sees templates loaded earlier, which have no line here and get the other
    // wording.
    if (is_template && !parent) {
        if (GameObject* other = scene_.find_template(name)) {
            const int first = line_of(other);
            fail(np, "#" + name, "duplicate template name " + in_quotes(name) +
                                     (first > 0 ? " (the first is on line " + std::to_string(first) + ")"
                                                : ": a template of that name is already loaded"));
        }
    }
    GameObject& o = is_template ? scene_.create_template(name, parent) : scene_.create_object(name, parent);
    if (!parent) (is_template ? made_templates_ : made_roots_).push_back(Ref<GameObject>(&o));
    // Lets later messages, such as the one about an ambiguous path, turn an object back into a
    // line.
    pointer_of_[&o] = pointer;
    const std::string path = o.path();

    if (j.contains("tag")) {
        const ojson& v = j["tag"];
        if (!v.is_string()) expected(v, pointer_child(pointer, "tag"), path + ": tag", "a string");
        o.set_tag(v.get<std::string>());
    }
    if (j.contains("layer")) {
        const std::string p = pointer_child(pointer, "layer");
        const int32_t layer = read_int(j["layer"], p, path + ": layer");
        if (layer < 0 || layer >= k_layer_count) fail(p, path + ": layer", "expected 0..31, got " + std::to_string(layer));
        o.set_layer(layer);
    }
    if (j.contains("active")) {
        const ojson& v = j["active"];
        if (!v.is_boolean()) expected(v, pointer_child(pointer, "active"), path + ": active", "true or false");
        o.set_active(v.get<bool>());
    }
    Transform& t = o.transform();
    if (j.contains("position")) t.set_local_position(read_vector(j["position"], pointer_child(pointer, "position"), path + ": position"));
    if (j.contains("rotation")) t.set_local_rotation(read_rotation(j["rotation"], pointer_child(pointer, "rotation"), path + ": rotation"));
    if (j.contains("scale")) t.set_local_scale(read_vector(j["scale"], pointer_child(pointer, "scale"), path + ": scale"));
    // Components are handled before children whatever the order of the keys in the file. So
    // pending_ lists a parent's components ahead of its children's, and fields are read and
    // warnings given in that order.
    if (j.contains("components")) add_components(o, j["components"], pointer_child(pointer, "components"));
    if (j.contains("children")) {
        const ojson& kids = j["children"];
        const std::string kp = pointer_child(pointer, "children");
        if (!kids.is_array()) expected(kids, kp, path + ": children", "a list of objects");
        // The label carries the index because the child may turn out to have no name; once it is
        // created, its path takes over.
        for (size_t i = 0; i < kids.size(); ++i)
            build(kids[i], pointer_child(kp, i), &o, is_template, path + ": children[" + std::to_string(i) + "]", depth + 1);
    }
    return o;
}

// Creates the components but leaves their fields alone. A reference or binding may name an object
// that has not been built yet, so each component goes on pending_ and is filled in from run()
// afterwards.
void Loader::add_components(GameObject& o, const ojson& list, const std::string& pointer) {
    const std::string path = o.path();
    if (!list.is_array()) expected(list, pointer, path + ": components", "a list of components [{\"type\": ...}]");
    const ComponentRegistry& registry = ComponentRegistry::instance();
    for (size_t i = 0; i < list.size(); ++i) {
        const ojson& c = list[i];
        const std::string cp = pointer_child(pointer, i);
        const std::string label = path + ": components[" + std::to_string(i) + "]";
        if (!c.is_object()) expected(c, cp, label, "a component {\"type\": ...}");
        if (!c.contains("type")) fail(cp, label, "a component needs a \"type\"");
        const ojson& jt = c["type"];
        const std::string tp = pointer_child(cp, "type");
        if (!jt.is_string()) expected(jt, tp, label, "a component type name (a string)");
        const std::string type_name = jt.get<std::string>();
        const ComponentType* type = registry.find(type_name);
        if (!type) {
            std::vector<std::string> names;
            for (const auto& t : registry.types()) names.push_back(t.name);
            fail(tp, path, "unknown component type " + in_quotes(type_name) +
                               (names.empty() ? "; no component types are registered" : did_you_mean(type_name, names)));
        }
        bool enabled = true;
        if (c.contains("enabled")) {
            const ojson& e = c["enabled"];
            if (!e.is_boolean()) expected(e, pointer_child(cp, "enabled"), path + ": " + type_name + ".enabled", "true or false");
            enabled = e.get<bool>();
        }
        // Comparing with the entries before this one is enough, since the object is new and this
        // list is all it gets. The fault stands at the second of the pair.
        if (type->component_class->unique_per_object)
            for (size_t k = 0; k < i; ++k)
                if (list[k].is_object() && list[k].contains("type") && list[k]["type"] == type_name)
                    fail(tp, path, type_name + " is given twice (components[" + std::to_string(k) + "] and components[" +
                                       std::to_string(i) + "]); an object carries one " + type_name + " at most");
        Component& made = o.add_component(type->create(), *type->component_class);
        if (!enabled) made.set_enabled(false);  // before it wakes, so it never goes live
        // `c` refers to an element of root_, and its address is kept until the fields are read.
        pending_.push_back({&made, Ref<Component>(&made), &c, cp, path});
    }
}

// ---- fields --------------------------------------------------------------------------

void Loader::read_component(const PendingComponent& p) {
    const std::string type = p.component->type_name();
    // True makes read_fields() pass over "type" and "enabled", which add_components() has already
    // used.
    read_fields(fields_of(*p.component), *p.data, p.pointer, p.object_path, type, true);
}

// Reads the keys of `j` into the designer fields among `slots`. `owner_label`
// is "RigidBody" for a component, "RigidBody.waves[1]" inside a record.
void Loader::read_fields(std::vector<FieldSlot> slots, const ojson& j, const std::string& pointer,
                         const std::string& where, const std::string& owner_label, bool skip_component_keys) {
    // Walks the keys of the file, not the fields of the component: a field the level leaves out is
    // not touched and keeps what it was created with, and the first fault reported follows the
    // order of the file.
    for (const auto& item : j.items()) {
        // Named, not a structured binding: clang 14 lets no lambda capture a binding.
        const std::string& key = item.key();
        const ojson& value = item.value();
        if (skip_component_keys && (key == "type" || key == "enabled")) continue;
        const std::string kp = pointer_child(pointer, key);
        const std::string field = owner_label + "." + key;
        // The search covers fields of every role, so that naming a state field gets the answer
        // that levels do not set it, not that it does not exist. The suggestions below offer
        // designer fields alone.
        auto it = std::find_if(slots.begin(), slots.end(), [&](const FieldSlot& s) { return key == s.name; });
        if (it == slots.end()) {
            std::vector<std::string> designer;
            for (const auto& s : slots)
                if (s.role == FieldRole::design) designer.push_back(s.name);
            std::string msg = "no such field" + did_you_mean(key, designer);
            // Without a close match, the message lists the fields there are to choose from.
            if (msg.find("did you mean") == std::string::npos)
                msg += designer.empty() ? "; " + owner_label + " has no designer fields" : "; its fields: " + join(designer);
            fail(kp, where + ": " + field, msg);
        }
        if (it->role == FieldRole::state) fail(kp, where + ": " + field, "is a state field, not set by levels");
        read_value(value, kp, *it->type, it->value, where, field, it->rule);
    }
}

// ---- bindings that call each other ---------------------------------------------------

// A call of one operation of one component leads, through the Binding fields
// the operation invokes (a button's click calls its on_click), to the calls
// those bindings make. A path that comes back to a call already on it would
// recurse until the stack ran out, so the level is refused, at the binding
// that closes the circle.
void Loader::check_binding_circles() const {
    // A call is identified by the address of its component and of its Operation. That works only
    // as long as operations_of() and find_operation() give the same Operation object for the same
    // component each time.
    struct Call {
        Component* component;
        const Operation* op;
        bool operator<(const Call& o) const { return std::tie(component, op) < std::tie(o.component, o.op); }
    };
    struct Step {
        Call to;
        std::string pointer, context;  // the binding, in the file
    };
    // Leads from a component back to its place in the file, for the messages.
    std::unordered_map<const Component*, const PendingComponent*> pending_of;
    for (const PendingComponent& p : pending_) pending_of[p.component] = &p;

    // Lists the calls one call leads to directly. Each name in `invokes` is matched to a field,
    // which is cast without a check: it must be a Binding or a list of them. A binding with no
    // target, or whose component or operation is not found, leads nowhere and adds no step.
    auto steps_of = [&](const Call& call) {
        std::vector<Step> out;
        // A component of a level loaded before has no place in this file.
        auto pending = pending_of.find(call.component);
        const std::string at = pending == pending_of.end() ? "" : pending->second->pointer;
        const std::string type = call.component->type_name();
        for (const std::string& field : call.op->invokes)
            for (const FieldSlot& slot : fields_of(*call.component)) {
                if (field != slot.name) continue;
                const bool list = slot.type->kind == FieldKind::list;
                const size_t n = list ? slot.type->list_size(slot.value) : 1;
                for (size_t i = 0; i < n; ++i) {
                    const auto* b = static_cast<const Binding*>(list ? slot.type->list_at(slot.value, i) : slot.value);
                    GameObject* target = b->target.get();
                    Component* c = target ? target->get_component(b->component) : nullptr;
                    const Operation* op = c ? find_operation(*c, b->operation) : nullptr;
                    if (!op) continue;
                    // An empty pointer stands for "not in this file" and must stay empty, as the
                    // fault below leaves out the line on seeing it. For a binding in a list the
                    // index is added, so the line is that of the binding itself.
                    const std::string fp = at.empty() ? "" : pointer_child(at, field);
                    out.push_back({{c, op}, list && !fp.empty() ? pointer_child(fp, i) : fp,
                                   call.component->game_object().path() + ": " + type + "." + field +
                                       (list ? "[" + std::to_string(i) + "]" : "")});
                }
            }
        return out;
    };
    auto name = [](const Call& c) { return c.component->game_object().path() + " " + c.component->type_name() + "." + c.op->name; };

    // `unseen` has to stay first: state[] creates missing entries as 0, and that must mean unseen.
    enum : char { unseen, on_path, done };
    std::map<Call, char> state;
    struct Frame {
        Call call;
        std::vector<Step> steps;
        size_t next = 0;
    };
    for (const PendingComponent& p : pending_)
        for (const Operation& op : operations_of(*p.component)) {
            const Call start{p.component, &op};
            // An operation that invokes no binding cannot be part of a circle, and one already
            // walked from another start need not be walked again.
            if (op.invokes.empty() || state[start] != unseen) continue;
            std::vector<Frame> path;  // walked here, not on the stack: chains may be long
            state[start] = on_path;
            path.push_back({start, steps_of(start)});
            while (!path.empty()) {
                Frame& f = path.back();
                if (f.next == f.steps.size()) {
                    state[f.call] = done;
                    path.pop_back();
                    continue;
                }
                // Taken as a copy, with `next` moved on first, because the push_back at the end of
                // the loop may relocate the frames and leave `f` dangling. `seen` is safe to hold,
                // since inserting into a std::map moves no entries.
                const Step step = f.steps[f.next++];
                char& seen = state[step.to];
                // All that a finished call leads to was walked without meeting a circle, so it can
                // be passed over. This is what keeps the walk short when many bindings share a
                // target.
                if (seen == done) continue;
                if (seen == on_path) {
                    // Drops the calls that only led up to the circle. If A calls B, B calls C and
                    // C calls B again, the match is at 1 and the message reads "B -> C -> B".
                    size_t from = 0;
                    while (path[from].call.component != step.to.component || path[from].call.op != step.to.op) ++from;
                    std::string circle;
                    for (size_t k = from; k < path.size(); ++k) circle += name(path[k].call) + " -> ";
                    fail(step.pointer, step.context, "bindings call each other in a circle: " + circle + name(step.to),
                         step.pointer.empty() ? -1 : 0);
                }
                seen = on_path;
                path.push_back({step.to, steps_of(step.to)});
            }
        }
}

double Loader::read_number(const ojson& v, const std::string& pointer, const std::string& context, const char* what) const {
    // Has to come first: the 0 put in place of an oversized number is a valid number, and would be
    // accepted in its stead.
    if (const std::string* raw = positions_.overflow(pointer)) fail(pointer, context, *raw + " is not a finite number");
    if (!v.is_number()) expected(v, pointer, context, what);
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(pointer, context, describe(v, pointer) + " is not a finite number");
    return d;
}

float Loader::read_float(const ojson& v, const std::string& pointer, const std::string& context) const {
    const double d = read_number(v, pointer, context, "a number");
    const float f = static_cast<float>(d);
    // 1e39 fits a double but becomes infinity as a float, and is refused here. A number too small
    // for a float just becomes 0 and passes.
    if (!std::isfinite(f)) fail(pointer, context, describe(v, pointer) + " is too large for a float");
    return f;
}

int32_t Loader::read_int(const ojson& v, const std::string& pointer, const std::string& context) const {
    const double d = read_number(v, pointer, context, "a whole number");
    // The parser stores -5 as signed, 5 as unsigned, and 3.0 or 3e2 as floating point.
    // is_number_integer() is true of both integer kinds, hence the second test. Each kind is
    // compared in its own type, before it is narrowed.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const int64_t i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
            fail(pointer, context, describe(v, pointer) + " is out of range for an int (-2147483648..2147483647)");
        return static_cast<int32_t>(i);
    }
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            fail(pointer, context, describe(v, pointer) + " is out of range for an int (-2147483648..2147483647)");
        return static_cast<int32_t>(u);
    }
    // A whole number written with a point or an exponent is accepted: 3e2 reads as 300, while 2.5
    // is refused. Digits too many for 64 bits also arrive here as floating point and fail the
    // range test.
    if (std::trunc(d) != d) expected(v, pointer, context, "a whole number");
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        fail(pointer, context, describe(v, pointer) + " is out of range for an int (-2147483648..2147483647)");
    return static_cast<int32_t>(d);
}

Vector3 Loader::read_vector(const ojson& v, const std::string& pointer, const std::string& context) const {
    if (!v.is_array() || v.size() != 3) expected(v, pointer, context, "[x, y, z]");
    Vector3 out;
    for (size_t i = 0; i < 3; ++i) {
        const std::string ep = pointer_child(pointer, i);
        // A value of the wrong kind is reported with the whole list, so the reader sees which
        // element it is. An oversized number is let through to read_float(), which quotes it as
        // written.
        if (!v[i].is_number() && !positions_.overflow(ep)) expected(v, pointer, context, "[x, y, z] of numbers");
        out[static_cast<int>(i)] = read_float(v[i], ep, context);
    }
    return out;
}

Vector2 Loader::read_vector2(const ojson& v, const std::string& pointer, const std::string& context) const {
    if (!v.is_array() || v.size() != 2) expected(v, pointer, context, "[x, y]");
    Vector2 out;
    for (size_t i = 0; i < 2; ++i) {
        const std::string ep = pointer_child(pointer, i);
        if (!v[i].is_number() && !positions_.overflow(ep)) expected(v, pointer, context, "[x, y] of numbers");
        (i ? out.y : out.x) = read_float(v[i], ep, context);
    }
    return out;
}

Quaternion Loader::read_rotation(const ojson& v, const std::string& pointer, const std::string& context) const {
    // The shape decides the meaning: a list of three is Euler angles, an object with exactly x, y,
    // z and w a quaternion. A missing or extra key falls through to the message at the end.
    if (v.is_array() && v.size() == 3) return Quaternion::euler(read_vector(v, pointer, context));
    if (v.is_object() && v.size() == 4 && v.contains("x") && v.contains("y") && v.contains("z") && v.contains("w")) {
        Quaternion q;
        q.x = read_float(v["x"], pointer_child(pointer, "x"), context);
        q.y = read_float(v["y"], pointer_child(pointer, "y"), context);
        q.z = read_float(v["z"], pointer_child(pointer, "z"), context);
        q.w = read_float(v["w"], pointer_child(pointer, "w"), context);
        // Any other length is accepted and scaled: {0, 0, 0, 2} has length 2 and is normalized.
        // Only a length of almost zero is refused, as it has no direction to keep.
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (!(n > 1e-6f)) fail(pointer, context, "a rotation quaternion may not be zero");
        // A unit quaternion stays bit for bit, so dumped rotations read back exactly.
        return std::fabs(n - 1.0f) > 1e-6f ? q.normalized() : q;
    }
    expected(v, pointer, context, "Euler angles [x, y, z] in degrees or a quaternion {\"x\", \"y\", \"z\", \"w\"}");
}

GameObject* Loader::read_reference(const ojson& v, const std::string& pointer, const std::string& context) const {
    // Null is a valid reference to nothing. Callers that need an object, as a binding does for its
    // target, have to test for it.
    if (v.is_null()) return nullptr;
    if (!v.is_string()) expected(v, pointer, context, "a reference \"@/Path/To/Object\" or \"#Template\", or null");
    return resolve_path(v.get<std::string>(), pointer, context);
}

// "@/A/B" names a scene object by its path from a root, "#T/B" a template or
// one of its children. Sibling names need not be unique, but a path that goes
// through a name two siblings share is refused: it could mean either.
GameObject* Loader::resolve_path(const std::string& text, const std::string& pointer, const std::string& context) const {
    const bool scene_object = text.rfind("@/", 0) == 0;
    const bool template_object = !scene_object && text.rfind('#', 0) == 0;
    if (!scene_object && !template_object) {
        std::string hint;
        // Both "/A/B" and "A/B" are taken to mean "@/A/B". The guess is offered only if an object
        // of that path exists, so the hint never names something that would fail in turn.
        const std::string guess = text.rfind('/', 0) == 0 ? "@" + text : (text.rfind('@', 0) == 0 ? "" : "@/" + text);
        if (!guess.empty() && scene_.find_by_path(guess.substr(1))) hint = " (did you mean " + in_quotes(guess) + "?)";
        fail(pointer, context, "expected a reference starting with \"@/\" (a scene object) or \"#\" (a template), got " +
                                   in_quotes(text) + hint);
    }
    std::string_view rest = std::string_view(text).substr(scene_object ? 2 : 1);
    std::vector<std::string> segments;
    // Each pass takes the part up to the next slash, and the last takes the rest. At least one
    // segment results, and empty ones are refused, which catches "@/", "@/A/" and "@/A//B".
    for (;;) {
        const size_t slash = rest.find('/');
        segments.emplace_back(rest.substr(0, slash));
        if (segments.back().empty()) fail(pointer, context, in_quotes(text) + " has an empty name in its path");
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    std::vector<GameObject*> level = scene_object ? scene_.roots() : scene_.templates();
    GameObject* at = nullptr;
    for (const std::string& part : segments) {
        std::vector<GameObject*> matches;
        std::vector<std::string> names;
        for (GameObject* o : level) {
            // Objects on their way out can still be in the lists. Skipped, they neither satisfy a
            // reference nor make one ambiguous.
            if (o->is_destroying()) continue;
            names.push_back(o->name());
            if (o->name() == part) matches.push_back(o);
        }
        if (matches.empty()) {
            std::string where;
            if (!at) where = template_object ? "there is no template " + in_quotes(part) : "there is no root object " + in_quotes(part);
            else where = at->path() + " has no child " + in_quotes(part);
            fail(pointer, context, in_quotes(text) + " names nothing: " + where + did_you_mean(part, names));
        }
        if (matches.size() > 1) {
            const std::string dup_path = matches[0]->path();
            std::string lines;
            // Lines are given only if both objects come from this load; one already in the scene
            // has none.
            const int a = line_of(matches[0]), b = line_of(matches[1]);
            if (a > 0 && b > 0) lines = " (lines " + std::to_string(a) + " and " + std::to_string(b) + ")";
            fail(pointer, context, in_quotes(text) + " is ambiguous: two objects are " + dup_path + lines +
                                       "; give them different names");
        }
        at = matches[0];
        // The next segment is looked for among the direct children of the object just found.
        level.clear();
        for (Transform* c : at->transform().children()) level.push_back(&c->game_object());
    }
    return at;
}

void Loader::read_binding(const ojson& v, const std::string& pointer, const std::string& context, Binding& out) const {
    if (v.is_null()) {
        out = Binding{};
        return;
    }
    const char* shape = "a binding {\"target\": \"@/Path\", \"call\": \"Component.Operation\", \"arg\": ... or \"args\": [...]} or null";
    if (!v.is_object()) expected(v, pointer, context, shape);
    for (const auto& [key, value] : v.items())
        if (std::find(k_binding_keys.begin(), k_binding_keys.end(), key) == k_binding_keys.end())
            fail(pointer_child(pointer, key), context,
                 "unknown key " + in_quotes(key) + " in a binding" + did_you_mean(key, k_binding_keys) + "; it takes target, call, and arg or args");
    if (!v.contains("target")) fail(pointer, context, "a binding needs a \"target\"");
    if (!v.contains("call")) fail(pointer, context, "a binding needs a \"call\" (\"Component.Operation\")");
    const std::string tp = pointer_child(pointer, "target"), cp = pointer_child(pointer, "call");
    GameObject* target = read_reference(v["target"], tp, context);
    if (!target) fail(tp, context, "a binding needs a target object, got null");
    const ojson& call = v["call"];
    if (!call.is_string()) expected(call, cp, context, "\"Component.Operation\"");
    const std::string c = call.get<std::string>();
    const size_t dot = c.find('.');
    // Exactly one dot, with text on both sides: "Door.open" passes, while ".open", "Door." and
    // "A.B.C" do not.
    if (dot == std::string::npos || dot == 0 || dot + 1 == c.size() || c.find('.', dot + 1) != std::string::npos)
        expected(call, cp, context, "\"Component.Operation\"");
    const std::string type = c.substr(0, dot), op_name = c.substr(dot + 1);
    // Asked of the registry first, to tell a misspelled type from a real one that the target
    // lacks. The two get different messages, at "call" and at "target".
    if (!ComponentRegistry::instance().find(type)) {
        std::vector<std::string> names;
        for (const auto& t : ComponentRegistry::instance().types()) names.push_back(t.name);
        fail(cp, context, "unknown component type " + in_quotes(type) + did_you_mean(type, names));
    }
    // The target's components are all there, even if it stands further down in the file, because
    // no field is read until everything has been created.
    Component* comp = target->get_component(type);
    if (!comp) fail(tp, context, target->path() + " has no " + type);
    const Operation* op = find_operation(*comp, op_name);
    if (!op) {
        std::vector<std::string> names;
        for (const Operation& o : operations_of(*comp)) names.push_back(o.name);
        fail(cp, context, type + " has no operation " + in_quotes(op_name) + did_you_mean(op_name, names) +
                              (names.empty() ? "" : "; it has " + join(names)));
    }
    // "arg" is the first argument alone, the rest taking their zero; "args" is all of them.
    const std::vector<ArgKind>& kinds = op->args;
    const std::string ap = pointer_child(pointer, "arg"), lp = pointer_child(pointer, "args");
    const std::string takes = c + " takes " + arg_kinds_text(kinds);
    // "arg": null counts as not given. For an operation whose first argument is an object the
    // result is the same, as the branch below passes null on as "no object".
    const bool has_arg = v.contains("arg") && !v["arg"].is_null();
    OperationArgs args;
    if (v.contains("args")) {
        if (has_arg) fail(ap, context, "a binding gives \"arg\" (its first argument) or \"args\" (all of them), not both");
        const ojson& list = v["args"];
        const size_t n = kinds.size();
        // The likely slip with a single vector is "args": [1, 2, 3], which counts as three
        // arguments. The hint shows the nested form, [[x, y, z]].
        const bool one_vector = n == 1 && (kinds[0] == ArgKind::vector2 || kinds[0] == ArgKind::vector3);
        const std::string hint = one_vector ? "; its one argument is written [[x, y" + std::string(kinds[0] == ArgKind::vector3 ? ", z" : "") + "]]" : "";
        if (!list.is_array()) fail(lp, context, takes + ": \"args\" is the list of them, got " + describe(list, lp));
        if (list.size() != n)
            fail(lp, context, takes + (n ? " (" + std::to_string(n) + (n == 1 ? " argument)" : " arguments)") : std::string()) +
                                  ", \"args\" gives " + std::to_string(list.size()) + ": " + describe(list, lp) + hint);
        for (size_t i = 0; i < n; ++i) {
            const std::string ep = pointer_child(lp, i);
            const std::string wrong = n == 1 ? takes + ", got " : c + "'s argument " + std::to_string(i + 1) + " is " + arg_kind_name(kinds[i]) + ", got ";
            args.push_back(read_arg(list[i], ep, context, kinds[i], wrong));
        }
    } else if (kinds.empty()) {
        if (has_arg) fail(ap, context, c + " takes no argument, got " + describe(v["arg"], ap));
    } else if (has_arg || kinds[0] == ArgKind::object) {  // no object is an object argument too
        const bool several = kinds.size() > 1;
        const ojson& a = has_arg ? v["arg"] : ojson();
        std::string wrong = several ? takes + "; \"arg\" is the first, " + arg_kind_name(kinds[0]) + ", got " : takes + ", got ";
        // A list given to "arg" of an operation with several arguments probably meant "args", so
        // the message says which key takes the list.
        if (several && a.is_array()) wrong = takes + "; several arguments go in \"args\": [...], and \"arg\" is the first alone, got ";
        args.push_back(read_arg(a, ap, context, kinds[0], wrong));
    } else {
        fail(pointer, context, takes + ": \"arg\" is missing" + (kinds.size() > 1 ? " (\"args\" gives them all)" : ""));
    }
    // Written only after everything has been checked, so a fault above leaves the old binding as
    // it was, not half replaced.
    out.target = Ref<GameObject>(target);
    out.component = type;
    out.operation = op_name;
    out.args = std::move(args);
}

OperationArg Loader::read_arg(const ojson& a, const std::string& ap, const std::string& context, ArgKind k,
                              const std::string& wrong) const {
    OperationArg arg;
    // `kind` says which member holds the value; the others keep their defaults. `wrong` arrives
    // already worded, because read_binding() knows the operation and the argument's number.
    arg.kind = k;
    switch (k) {
        case ArgKind::integer:
            // An oversized number goes on to the reader below, which quotes it as written, instead
            // of being reported as the wrong kind.
            if (!a.is_number() && !positions_.overflow(ap)) fail(ap, context, wrong + describe(a, ap));
            arg.i = read_int(a, ap, context);
            break;
        case ArgKind::number:
            if (!a.is_number() && !positions_.overflow(ap)) fail(ap, context, wrong + describe(a, ap));
            arg.f = read_float(a, ap, context);
            break;
        case ArgKind::boolean:
            if (!a.is_boolean()) fail(ap, context, wrong + describe(a, ap));
            arg.b = a.get<bool>();
            break;
        case ArgKind::text:
            if (!a.is_string()) fail(ap, context, wrong + describe(a, ap));
            arg.s = a.get<std::string>();
            break;
        case ArgKind::object: arg.object = Ref<GameObject>(read_reference(a, ap, context)); break;
        case ArgKind::vector2: {
            if (!a.is_array() || a.size() != 2) fail(ap, context, wrong + describe(a, ap));
            const Vector2 v = read_vector2(a, ap, context);
            // Both vector kinds share one member; for a vector2 the z is 0.
            arg.v = {v.x, v.y, 0};
            break;
        }
        case ArgKind::vector3:
            if (!a.is_array() || a.size() != 3) fail(ap, context, wrong + describe(a, ap));
            arg.v = read_vector(a, ap, context);
            break;
        case ArgKind::none: break;
    }
    return arg;
}

// The value a number takes under its field's rule: refused (the load
// stops), clamped or kept with a warning, or kept.
double Loader::follow_rule(const FieldRule& rule, double v, const ojson& j, const std::string& pointer,
                           const std::string& context) {
    double taken = v;
    const FieldRule::Outcome o = rule.judge(v, taken);
    if (o == FieldRule::Outcome::ok) return v;
    const std::string message = rule.message(v, describe(j, pointer));
    // A rule with a refused_note turns a refusal into a warning, and the load goes on with
    // `taken`. The rule's message quotes the value as the file has it.
    if (o == FieldRule::Outcome::refuse && !rule.refused_note) fail(pointer, context, message);
    const int line = positions_.line(pointer);
    if (reading_ >= rule_warnings_.size()) rule_warnings_.resize(reading_ + 1);
    // Filed under the component being read, so that run() can put each component's rule warnings
    // next to its own. File and line are added here, while the pointer is at hand.
    rule_warnings_[reading_].push_back(file_of(pointer) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + context + ": " + message);
    return taken;
}

// Writes one value to `dst`, which must be the storage of a field of type `t`, as the casts are
// not checked. The rule concerns numbers: int, float, the parts of vectors, and such values inside
// lists. Other kinds ignore it, and the fields of a record bring their own.
void Loader::read_value(const ojson& v, const std::string& pointer, const FieldType& t, void* dst,
                        const std::string& where, const std::string& field, const FieldRule& rule) {
    const std::string context = where + ": " + field;
    const bool ruled = !rule.empty();
    switch (t.kind) {
        case FieldKind::boolean:
            if (!v.is_boolean()) expected(v, pointer, context, "true or false");
            *static_cast<bool*>(dst) = v.get<bool>();
            return;
        case FieldKind::int32: {
            int32_t i = read_int(v, pointer, context);
            // A double holds every int32 exactly, so the trip through the rule changes nothing
            // unless the rule itself does.
            if (ruled) i = static_cast<int32_t>(follow_rule(rule, i, v, pointer, context));
            *static_cast<int32_t*>(dst) = i;
            return;
        }
        case FieldKind::float32: {
            float f = read_float(v, pointer, context);
            if (ruled) f = static_cast<float>(follow_rule(rule, f, v, pointer, context));
            *static_cast<float*>(dst) = f;
            return;
        }
        case FieldKind::string:
            if (!v.is_string()) expected(v, pointer, context, "a string");
            *static_cast<std::string*>(dst) = v.get<std::string>();
            return;
        case FieldKind::vector2: {
            Vector2 out = read_vector2(v, pointer, context);
            if (ruled) {
                // One rule holds for each part by itself. The part's own value and pointer are
                // passed, so a warning about y quotes y and gives its line.
                out.x = static_cast<float>(follow_rule(rule, out.x, v[0], pointer_child(pointer, 0), context));
                out.y = static_cast<float>(follow_rule(rule, out.y, v[1], pointer_child(pointer, 1), context));
            }
            *static_cast<Vector2*>(dst) = out;
            return;
        }
        case FieldKind::vector3: {
            Vector3 out = read_vector(v, pointer, context);
            if (ruled)
                for (int i = 0; i < 3; ++i) {
                    const std::string ep = pointer_child(pointer, static_cast<size_t>(i));
                    out[i] = static_cast<float>(follow_rule(rule, out[i], v[static_cast<size_t>(i)], ep, context));
                }
            *static_cast<Vector3*>(dst) = out;
            return;
        }
        case FieldKind::quaternion: *static_cast<Quaternion*>(dst) = read_rotation(v, pointer, context); return;
        case FieldKind::object_ref: t.set_ref(dst, read_reference(v, pointer, context)); return;
        case FieldKind::component_ref: {
            GameObject* o = read_reference(v, pointer, context);
            Component* c = o ? t.find_component(*o) : nullptr;
            // An object that lacks the component is an error in the level; null is not, and clears
            // the reference.
            if (o && !c) fail(pointer, context, o->path() + " has no " + t.name);
            t.set_ref(dst, c);
            return;
        }
        case FieldKind::asset: {
            auto& a = *static_cast<AssetRef*>(dst);
            if (v.is_null()) {
                a = AssetRef{};
                return;
            }
            const std::string kind = t.asset_kind ? t.asset_kind : "";
            if (!v.is_string()) expected(v, pointer, context, "the name of a " + kind + " asset, or null");
            const std::string name = v.get<std::string>();
            std::string why;
            // load_assets() has run by now, so this finds a finished asset or a built-in. The name
            // is stored next to it.
            std::shared_ptr<void> found = asset(kind, name, why);
            if (!found) fail(pointer, context, why);
            a = AssetRef{name, std::move(found)};
            return;
        }
        case FieldKind::binding: read_binding(v, pointer, context, *static_cast<Binding*>(dst)); return;
        case FieldKind::enumeration: {
            if (!v.is_string()) expected(v, pointer, context, t.name);
            const std::string name = v.get<std::string>();
            auto it = std::find(t.enum_names.begin(), t.enum_names.end(), name);
            if (it == t.enum_names.end()) fail(pointer, context, "expected " + t.name + ", got " + in_quotes(name) + did_you_mean(name, t.enum_names));
            // The position of the name in enum_names is what gets stored, so the order of that
            // list matters.
            t.set_enum(dst, static_cast<int>(it - t.enum_names.begin()));
            return;
        }
        case FieldKind::list: {
            if (!v.is_array()) expected(v, pointer, context, "a " + t.name);
            // Resized once, before any element is read, so the addresses list_at() gives stay good
            // through the loop. An empty list in the file empties the field.
            t.list_resize(dst, v.size());
            for (size_t i = 0; i < v.size(); ++i)
                read_value(v[i], pointer_child(pointer, i), *t.element, t.list_at(dst, i), where,
                           field + "[" + std::to_string(i) + "]", rule);
            return;
        }
        case FieldKind::record: {
            if (!v.is_object()) expected(v, pointer, context, "an object with the fields of " + t.name);
            // A record leads back into read_fields(), so records and lists nest freely and the
            // label grows with them. False, because inside a record "type" and "enabled" are
            // ordinary field names.
            read_fields(fields_of_record(t, dst), v, pointer, where, field, false);
            return;
        }
    }
}

// ---- the whole load ----------------------------------------------------------------------

LoadResult Loader::run() {
    LoadResult result;
    {
        // Holds back the waking of everything made until the scope closes. That is why the failure
        // path has to destroy the objects, and flush them, before it returns from inside this
        // block.
        Scene::BuildScope building(scene_);
        try {
            parse();
            check_duplicate_keys();
            if (!root_.is_object())
                fail("", "", std::string("expected a level object {\"objects\": [...], \"templates\": [...], \"assets\": {...}}, got ") +
                                 kind_word(root_));
            // Only the known keys may pass, so a misspelled section is reported, not silently
            // ignored.
            for (const auto& [key, value] : root_.items())
                if (std::find(k_top_keys.begin(), k_top_keys.end(), key) == k_top_keys.end())
                    fail(pointer_child("", key), "", "unknown key " + in_quotes(key) + did_you_mean(key, k_top_keys) +
                                                          "; a level takes base, include, assets, templates and objects");
            // Without a base or includes, sources_ and source_at_ stay empty and file_of() answers
            // with this file for every pointer.
            if (root_.contains("include") || root_.contains("base")) take_includes();
            // Assets come before objects, so a broken asset stops the load before anything has
            // been made in the scene. The asset fields read further down find them ready.
            if (root_.contains("assets")) load_assets(root_["assets"]);
            for (const char* section : {"templates", "objects"}) {
                if (!root_.contains(section)) continue;
                const ojson& list = root_[section];
                const std::string sp = pointer_child("", section);
                if (!list.is_array()) expected(list, sp, section, "a list of objects");
                // Tells the two section names apart by their first letter; a third section here
                // would need another test.
                const bool is_template = section[0] == 't';
                for (size_t i = 0; i < list.size(); ++i)
                    build(list[i], pointer_child(sp, i), nullptr, is_template, std::string(section) + "[" + std::to_string(i) + "]", 0);
            }
            // Every object and component exists now, so references may point anywhere.
            rule_warnings_.resize(pending_.size());
            // `reading_` doubles as the loop counter and as the index follow_rule() files its
            // warnings under, so it must step through pending_ in order.
            for (reading_ = 0; reading_ < pending_.size(); ++reading_) read_component(pending_[reading_]);
            // Needs all bindings read, since a circle can run through any of the components.
            check_binding_circles();
        } catch (const Fault& f) {
            result.error = f.message;
        } catch (const std::exception& e) {
            // For exceptions that are not the loader's own, say from the standard library. They
            // carry no position, so only the file is named.
            result.error = file_ + ": could not be loaded: " + e.what();
        }
        if (!result.error.empty()) {
            // Nothing has woken yet: the objects go without a single hook.
            for (auto* list : {&made_roots_, &made_templates_})
                for (const Ref<GameObject>& r : *list)
                    if (GameObject* o = r.get()) scene_.destroy(*o);
            scene_.flush_destroyed();
            return result;
        }
    }  // everything made wakes here: awake, then on_enable
    result.ok = true;
    result.objects = made_roots_;
    result.templates = made_templates_;
    // Warnings about suspicious designer data, once every component is awake:
    // for each component, its fields' rules' and then its own.
    for (size_t i = 0; i < pending_.size(); ++i) {
        const PendingComponent& p = pending_[i];
        // Already complete, with file and line, and passed on even if the component has gone
        // since.
        for (std::string& w : rule_warnings_[i]) result.warnings.push_back(std::move(w));
        // Waking ran hooks, and a hook may have destroyed this component. `p.component` could
        // dangle by now; the Ref gives null instead.
        Component* c = p.ref.get();
        if (!c) continue;
        std::vector<std::string> found;
        c->configuration_warnings(found);
        const int line = positions_.line(p.pointer);
        for (const std::string& w : found)
            result.warnings.push_back(file_of(p.pointer) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + c->game_object().path() +
                                      ": " + c->type_name() + ": " + w);
    }
    return result;
}

}  // namespace

LoadResult load_level_text(Scene& scene, std::string_view text, const std::string& file_label, const std::string& base_dir) {
    LoadResult r = Loader(scene, text, file_label, base_dir).run();
    // A failed load leaves LevelInfo as it was. After a good one it is set only now, when run()
    // has already woken the objects, so their awake and on_enable hooks run before the new name is
    // in place. For "levels/cave.json" the name is "cave".
    if (r.ok) {
        LevelInfo& info = scene.service<LevelInfo>();
        info.file = file_label;
        info.name = std::filesystem::path(file_label).stem().string();
    }
    return r;
}

LoadResult load_level_file(Scene& scene, const std::string& path) {
    std::string text, why;
    if (!read_text_file(path, k_max_level_file_bytes, text, why)) {
        LoadResult r;
        r.error = path + ": " + why;
        return r;
    }
    // Includes, the base and asset files resolve against the folder of the level file. `text`
    // lives to the end of this call, which the Loader's view of it requires.
    return load_level_text(scene, text, path, std::filesystem::path(path).parent_path().string());
}

}  // namespace warren
