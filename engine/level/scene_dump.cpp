/*
 * Turns live scene state into JSON, as one full snapshot or as a line per traced frame. dump_scene
 * and SceneTrace::line walk the scene and skip objects being destroyed; dump_object writes the
 * pose, and dump_component passes its reflected fields through value_json, which recurses into
 * lists and records. SceneTrace keeps state between calls: choose sets the wanted paths, and
 * without it the whole scene is traced. For chosen paths, line compares the objects there now with
 * those of its previous call, so it should run once per traced frame, after that frame.
 */
#include "engine/level/scene_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/core/names.h"
#include "engine/level/field_list.h"
#include "engine/scene/scene.h"

namespace warren {

using nlohmann::json;

// A plain widening would show the float's rounding: 0.1f as a double prints as
// 0.10000000149011612. Going through the text "0.1" gives the double nearest 0.1, which prints as
// 0.1.
json float_json(float v) {
    if (!std::isfinite(v)) return nullptr;
    // The shortest digits for the float, held as the double they spell, so the
    // writer (shortest digits for the double) prints those same digits.
    char buf[32];
    // to_chars writes no terminator, and strtod needs one. The shortest form of a float is far
    // below 32 characters, so the end pointer stays inside the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

// The path must not be empty, since front() is read unchecked. "/A/B" becomes "@/A/B"; a path with
// another first character, such as "#Template/B", is returned as it is.
std::string reference_text(const GameObject& object) {
    std::string p = object.path();
    return p.front() == '/' ? "@" + p : p;
}

namespace {

json vector_json(const Vector3& v) { return json::array({float_json(v.x), float_json(v.y), float_json(v.z)}); }
json vector2_json(const Vector2& v) { return json::array({float_json(v.x), float_json(v.y)}); }
json quaternion_json(const Quaternion& q) {
    return json::array({float_json(q.x), float_json(q.y), float_json(q.z), float_json(q.w)});
}

// A component is written as the path of the object that holds it, so two components on one object
// give the same text. The field's own type has to tell which component is meant.
json ref_json(Handled* h) {
    if (!h) return nullptr;
    if (auto* o = dynamic_cast<GameObject*>(h)) return reference_text(*o);
    if (auto* c = dynamic_cast<Component*>(h)) return reference_text(c->game_object());
    return nullptr;
}

// Declared ahead because record_json and value_json call each other for nested records.
json value_json(void* value, const FieldType& t);

json record_json(void* value, const FieldType& t) {
    json out = json::object();
    for (const FieldSlot& f : fields_of_record(t, value)) out[f.name] = value_json(f.value, *f.type);
    return out;
}

json arg_json(const OperationArg& a) {
    switch (a.kind) {
        case ArgKind::none: return nullptr;
        case ArgKind::integer: return a.i;
        case ArgKind::number: return float_json(a.f);
        case ArgKind::boolean: return a.b;
        case ArgKind::text: return a.s;
        case ArgKind::object: return a.object ? json(reference_text(*a.object)) : json(nullptr);
        case ArgKind::vector2: return vector2_json({a.v.x, a.v.y});
        case ArgKind::vector3: return vector_json(a.v);
    }
    return nullptr;
}

// The casts are unchecked: value must point at storage of the very type that t.kind names. Lists
// and records come back here with the type of their element or field, so nesting may go to any
// depth.
json value_json(void* value, const FieldType& t) {
    switch (t.kind) {
        case FieldKind::boolean: return *static_cast<bool*>(value);
        case FieldKind::int32: return *static_cast<int32_t*>(value);
        case FieldKind::float32: return float_json(*static_cast<float*>(value));
        case FieldKind::string: return *static_cast<std::string*>(value);
        case FieldKind::vector2: return vector2_json(*static_cast<Vector2*>(value));
        case FieldKind::vector3: return vector_json(*static_cast<Vector3*>(value));
        case FieldKind::quaternion: {
            // As a quaternion, not Euler angles, so it reads back exactly.
            const auto& q = *static_cast<Quaternion*>(value);
            return json{{"x", float_json(q.x)}, {"y", float_json(q.y)}, {"z", float_json(q.z)}, {"w", float_json(q.w)}};
        }
        case FieldKind::object_ref:
        case FieldKind::component_ref: return ref_json(t.get_ref(value));
        case FieldKind::asset: {
            const auto& a = *static_cast<AssetRef*>(value);
            // Null means no asset at all. An asset that is held but has an empty name is written
            // as that empty name, which keeps the two cases apart.
            return a.name.empty() && !a.ptr ? json(nullptr) : json(a.name);
        }
        case FieldKind::binding: {
            const auto& b = *static_cast<Binding*>(value);
            // Null stands for a wholly unset binding. A half-filled one is still written, with a
            // null target if need be: component "Door" and operation "open" give the call
            // "Door.open". Without arguments neither "arg" nor "args" appears.
            if (!b.target && b.component.empty() && b.operation.empty()) return nullptr;
            json out{{"target", b.target ? json(reference_text(*b.target)) : json(nullptr)},
                     {"call", b.component + "." + b.operation}};
            // As the level writes it: one argument alone, several as a list.
            if (b.args.size() == 1) out["arg"] = arg_json(b.args[0]);
            else if (b.args.size() > 1) {
                json& args = out["args"] = json::array();
                for (size_t i = 0; i < b.args.size(); ++i) args.push_back(arg_json(b.args[i]));
            }
            return out;
        }
        case FieldKind::enumeration: {
            const int v = t.get_enum(value);
            // With three names, 2 gives the third name, while 3 or -1 falls through and is written
            // as a bare number, so the table is not read outside its range.
            if (v >= 0 && static_cast<size_t>(v) < t.enum_names.size()) return t.enum_names[static_cast<size_t>(v)];
            return v;  // a value without a name: say what it is
        }
        case FieldKind::list: {
            json out = json::array();
            const size_t n = t.list_size(value);
            for (size_t i = 0; i < n; ++i) out.push_back(value_json(t.list_at(value, i), *t.element));
            return out;
        }
        case FieldKind::record: return record_json(value, t);
    }
    return nullptr;
}

}  // namespace

json dump_component(const Component& component) {
    auto& c = const_cast<Component&>(component);  // reflect only reads here
    json fields = json::object();
    // The default json object sorts its keys, so fields come out in name order and not in the
    // order the component declares them.
    for (const FieldSlot& f : fields_of(c)) fields[f.name] = value_json(f.value, *f.type);
    return json{{"type", c.type_name()}, {"enabled", c.enabled()}, {"fields", std::move(fields)}};
}

// Rotations of the pose are plain [x, y, z, w] arrays, unlike a component's quaternion field,
// which value_json writes as an object with named parts. Code that reads dumps has to accept both
// forms.
json dump_object(const GameObject& o) {
    const Transform& t = o.transform();
    const Quaternion q = t.rotation();
    const Quaternion lq = t.local_rotation();
    json comps = json::array();
    for (const auto& c : o.components())
        if (!c->is_destroying()) comps.push_back(dump_component(*c));
    return json{{"path", o.path()},
                {"id", o.id()},
                {"name", o.name()},
                {"tag", o.tag()},
                {"layer", o.layer()},
                {"active_self", o.active_self()},
                {"active_in_hierarchy", o.active_in_hierarchy()},
                {"position", vector_json(t.position())},
                {"rotation", quaternion_json(q)},
                {"euler_angles", vector_json(q.euler_angles() + Vector3::zero())},  // + 0 turns -0 into 0
                {"scale", vector_json(t.lossy_scale())},
                {"local_position", vector_json(t.local_position())},
                {"local_rotation", quaternion_json(lq)},
                {"local_euler_angles", vector_json(lq.euler_angles() + Vector3::zero())},
                {"local_scale", vector_json(t.local_scale())},
                {"components", std::move(comps)}};
}

json dump_scene(const Scene& scene) {
    json objects = json::array();
    json templates = json::array();
    // The final true makes the walk include templates, which the callback then sorts into their
    // own array. The walks in SceneTrace leave it out.
    scene.for_each_object([&](GameObject& o) {
        if (o.is_destroying()) return;
        (o.is_template() ? templates : objects).push_back(dump_object(o));
    }, true);
    return json{{"frame", scene.frame_count()},
                {"time", scene.time().time()},
                {"objects", std::move(objects)},
                {"templates", std::move(templates)}};
}

// Starts afresh, so an earlier choice and its record of listed objects are lost. After a failure
// the paths accepted before the bad one remain, until the next call clears them.
bool SceneTrace::choose(const Scene& scene, const std::vector<std::string>& paths, std::string& error) {
    chosen_.clear();
    index_.clear();
    all_ = paths.empty();
    for (const std::string& given : paths) {
        // Level references write "@/A/B"; dumps write "/A/B". Both name the same object.
        const std::string path = !given.empty() && given.front() == '@' ? given.substr(1) : given;
        bool found = false;
        std::vector<std::string> every;
        scene.for_each_object([&](GameObject& o) {
            if (o.is_destroying()) return;
            std::string p = o.path();
            if (p == path) found = true;
            every.push_back(std::move(p));
        });
        if (!found && !copy_could_take(scene, path)) {
            const std::string near = closest_name(path, every);
            error = "no object \"" + given + "\"" + (near.empty() ? "" : " (did you mean \"" + near + "\"?)");
            return false;
        }
        // A path given twice has two places in chosen_, say 0 and 1, and both are kept here, so
        // its objects appear once under each.
        index_[path].push_back(chosen_.size());
        chosen_.push_back({path, {}, {}});
    }
    return true;
}

// "/Hutch/KillerBunny/Ears" is a path a copy of the template "#KillerBunny"
// (or of "#Hutch/KillerBunny") takes, wherever it is put.
bool SceneTrace::copy_could_take(const Scene& scene, const std::string& path) {
    // For "/Hutch/KillerBunny/Ears" the loop looks up "#Hutch/KillerBunny/Ears", then
    // "#KillerBunny/Ears", then "#Ears", and stops at the first that exists. The length test skips
    // the empty name after a trailing slash.
    if (path.empty() || path.front() != '/') return false;
    for (size_t slash = 0; slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash + 1 < path.size() && scene.find_by_path("#" + path.substr(slash + 1))) return true;
    return false;
}

json SceneTrace::line(const Scene& scene) {
    json objects = json::array();
    if (all_) {
        scene.for_each_object([&](GameObject& o) {
            if (!o.is_destroying()) objects.push_back(dump_object(o));
        });
    } else {
        // Every object at each chosen path now, one walk of the scene for all of them.
        for (Chosen& c : chosen_) c.now.clear();
        scene.for_each_object([&](GameObject& o) {
            if (o.is_destroying()) return;
            if (auto it = index_.find(o.path()); it != index_.end())
                for (size_t i : it->second) chosen_[i].now.push_back(&o);
        });
        std::vector<std::pair<uint64_t, json>> entries;
        for (Chosen& c : chosen_) {
            entries.clear();
            // A live object enters from now alone, since the loop below takes only destroyed ones.
            // One that merely moved to another path is in neither group and drops out without a
            // note.
            for (GameObject* o : c.now) entries.emplace_back(o->id(), dump_object(*o));
            // Listed last time and gone since: said once, then left out.
            for (const auto& [id, object] : c.listed)
                if (!object || object->is_destroying())
                    entries.emplace_back(id, json{{"path", c.path}, {"id", id}, {"destroyed", true}});
            // Destroyed entries take their place by id among the live ones: live 4 and 9 with 7
            // gone gives 4, 7, 9.
            std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& e : entries) objects.push_back(std::move(e.second));
            // Replacing the list with the live objects is what makes a destroyed note appear just
            // once. A Ref is stored, not the raw pointer, so the next call can ask whether the
            // object still exists.
            c.listed.clear();
            for (GameObject* o : c.now) c.listed.emplace_back(o->id(), Ref<GameObject>(o));
        }
    }
    const Clock& clock = scene.time();
    return json{{"frame", scene.frame_count()},
                {"time", clock.time()},
                {"delta", float_json(clock.delta())},
                {"fixed_delta", float_json(clock.fixed_delta())},
                {"time_scale", float_json(clock.scale())},
                {"steps", scene.steps_last_frame()},
                {"objects", std::move(objects)}};
}

}  // namespace warren
