/*
 * Turns the JSON of textures, materials and meshes into engine objects and registers the loaders
 * that do so. Each loader wraps its JSON in a Reader, which checks types and ranges and records
 * faults in the AssetContext. Once a fault is recorded the Reader's keyed getters hand back their
 * fallbacks, so a loader can read a run of keys and test ok() afterwards. A loader that ends with
 * a fault returns nullptr, so a half-filled asset does not get out.
 */
#include "engine/render/render_assets.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/level/asset_kinds.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace warren {

namespace {

using json = nlohmann::json;

// Reads the keys of one asset, reporting the first fault with its place.
class Reader {
public:
    // Holds references to the JSON and the context, so both must outlive the Reader. Anything but
    // an object is a fault straight away, and has() then answers false for every key.
    Reader(const json& data, AssetContext& ctx, const char* what) : data_(data), ctx_(ctx), what_(what) {
        if (!data.is_object()) fail("", std::string("expected an object describing the ") + what);
    }
    bool ok() const { return !ctx_.failed(); }
    bool has(const char* key) const { return data_.is_object() && data_.contains(key); }
    // Call only after has(): the JSON library throws when the key is missing.
    const json& at(const char* key) const { return data_.at(key); }

    // The key may be a path, such as "vertices/3", and is reported as "/vertices/3". An empty key
    // places the fault on the asset as a whole.
    void fail(const std::string& key, std::string message) {
        ctx_.error(std::move(message), key.empty() ? "" : "/" + key);
    }
    // Every key must be one of `known`.
    void only(std::initializer_list<const char*> known) {
        // The constructor has already reported data that is not an object.
        if (!data_.is_object()) return;
        for (const auto& [key, value] : data_.items()) {
            bool found = false;
            // The list of accepted keys is gathered during the search, so it is complete when the
            // message needs it.
            std::string list;
            for (const char* k : known) {
                found = found || key == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            if (!found) {
                fail(key, str("unknown key \"", key, "\"; a ", what_, " takes ", list));
                return;
            }
        }
    }
    float number(const char* key, float fallback, float lo, float hi) {
        if (!has(key) || !ok()) return fallback;
        const json& v = at(key);
        if (!v.is_number()) {
            fail(key, str(key, ": expected a number, got ", v.dump()));
            return fallback;
        }
        // The range is tested on the double, before narrowing, so a value too large for a float is
        // refused and not turned into infinity.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) {
            fail(key, str(key, ": ", v.dump(), " is outside ", lo, "..", hi));
            return fallback;
        }
        return static_cast<float>(d);
    }
    int integer(const char* key, int fallback, int lo, int hi) {
        const float f = number(key, static_cast<float>(fallback), static_cast<float>(lo), static_cast<float>(hi));
        // Accepts 3.0 as well as 3 and refuses 3.5. The test of ok() comes first so a fault
        // already reported by number() is not followed by a second one.
        if (ok() && f != std::floor(f)) fail(key, str(key, ": expected a whole number, got ", at(key).dump()));
        return static_cast<int>(f);
    }
    bool boolean(const char* key, bool fallback) {
        if (!has(key) || !ok()) return fallback;
        if (!at(key).is_boolean()) {
            fail(key, str(key, ": expected true or false, got ", at(key).dump()));
            return fallback;
        }
        return at(key).get<bool>();
    }
    std::string text(const char* key, std::string fallback) {
        if (!has(key) || !ok()) return fallback;
        if (!at(key).is_string()) {
            fail(key, str(key, ": expected a string, got ", at(key).dump()));
            return fallback;
        }
        return at(key).get<std::string>();
    }
    // One of `names`, as an index.
    int choice(const char* key, int fallback, std::initializer_list<const char*> names) {
        if (!has(key) || !ok()) return fallback;
        const std::string v = text(key, "");
        int i = 0;
        std::string list;
        for (const char* n : names) {
            if (v == n) return i;
            list += (list.empty() ? "\"" : ", \"") + std::string(n) + "\"";
            ++i;
        }
        // When text() has already reported a value that is not a string, this adds no second
        // message.
        if (ok()) fail(key, str(key, ": expected one of ", list, ", got \"", v, "\""));
        return fallback;
    }
    // [x, y, z]
    Vector3 vector3(const json& v, const std::string& key) {
        if (!v.is_array() || v.size() != 3) {
            fail(key, str(key, ": expected [x, y, z], got ", v.dump()));
            return {};
        }
        float f[3];
        for (int i = 0; i < 3; ++i) {
            if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) {
                fail(key, str(key, ": expected [x, y, z] of finite numbers, got ", v.dump()));
                return {};
            }
            f[i] = v[i].get<float>();
        }
        return {f[0], f[1], f[2]};
    }
    Vector3 vector3(const char* key, Vector3 fallback) {
        if (!has(key) || !ok()) return fallback;
        return vector3(at(key), key);
    }
    Vector2 vector2(const char* key, Vector2 fallback) {
        if (!has(key) || !ok()) return fallback;
        const json& v = at(key);
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number() ||
            !std::isfinite(v[0].get<double>()) || !std::isfinite(v[1].get<double>())) {
            fail(key, str(key, ": expected [x, y] of finite numbers, got ", v.dump()));
            return fallback;
        }
        return {v[0].get<float>(), v[1].get<float>()};
    }
    // [r, g, b] or [r, g, b, a], each 0..1 (emission may go brighter).
    Color color(const char* key, Color fallback, float max = 1.0f) {
        if (!has(key) || !ok()) return fallback;
        const json& v = at(key);
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) {
            fail(key, str(key, ": expected a colour [r, g, b] or [r, g, b, a], got ", v.dump()));
            return fallback;
        }
        // With three channels the alpha stays 1, fully opaque.
        float f[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            // The limit applies to every channel given, alpha included. [2, 0, 0] is refused with
            // the default limit of 1 but accepted for emission, whose limit is 64.
            if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || v[i].get<double>() < 0 ||
                v[i].get<double>() > max) {
                fail(key, str(key, ": colour channels run from 0 to ", max, ", got ", v.dump()));
                return fallback;
            }
            f[i] = v[i].get<float>();
        }
        return {f[0], f[1], f[2], f[3]};
    }

private:
    const json& data_;
    AssetContext& ctx_;
    const char* what_;
};

std::string resolve_path(const std::string& base_dir, const std::string& file) {
    std::filesystem::path p(file);
    // With base directory "levels", "art/wall.png" becomes "levels/art/wall.png". An absolute path
    // stays as it is, and so does a relative one when there is no base directory.
    if (p.is_relative() && !base_dir.empty()) p = std::filesystem::path(base_dir) / p;
    return p.string();
}

std::shared_ptr<Texture> read_texture(const json& data, AssetContext& ctx, const std::string& prefix) {
    Reader r(data, ctx, "texture");
    if (!r.ok()) return nullptr;
    r.only({"procedural", "file", "size", "color_a", "color_b", "scale", "seed", "filter", "wrap"});
    // The two answers are equal when both keys are present or both are missing, so this one test
    // refuses both cases.
    if (r.has("procedural") == r.has("file")) {
        std::string kinds;
        for (const std::string& k : Texture::procedure_kinds()) kinds += (kinds.empty() ? "" : ", ") + k;
        r.fail("", "a texture needs either \"procedural\" (one of " + kinds + ") or \"file\"");
        return nullptr;
    }
    std::shared_ptr<Texture> t;
    if (r.has("procedural")) {
        Texture::Procedure p;
        p.kind = r.text("procedural", "");
        p.size = r.integer("size", 256, 4, 2048);
        // Absent colours and scale keep the defaults of Texture::Procedure, which are passed in as
        // the fallbacks.
        p.color_a = r.color("color_a", p.color_a);
        p.color_b = r.color("color_b", p.color_b);
        p.scale = r.number("scale", p.scale, 0.01f, 1024);
        p.seed = static_cast<uint32_t>(r.integer("seed", 1, 0, 1 << 30));
        // Tested before the texture is generated, so that faulty settings cost no work and the
        // first message is the one about the key.
        if (!r.ok()) return nullptr;
        std::string why;
        t = Texture::procedural(p, &why);
        if (!t) {
            r.fail("procedural", why);
            return nullptr;
        }
    } else {
        // only() accepts the keys of both sorts of texture, so the procedural ones are refused
        // here instead of being silently ignored.
        for (const char* k : {"size", "color_a", "color_b", "scale", "seed"})
            if (r.has(k)) {
                r.fail(k, str("\"", k, "\" is for procedural textures, not files"));
                return nullptr;
            }
        const std::string file = r.text("file", "");
        if (!r.ok()) return nullptr;
        std::string why;
        t = Texture::load_file(resolve_path(ctx.base_dir(), file), &why);
        if (!t) {
            r.fail("file", why);
            return nullptr;
        }
    }
    // An absent filter means linear, whereas wrap is touched only when the key is given and
    // otherwise stays as the texture was created.
    t->filter = r.choice("filter", 0, {"linear", "point"}) == 1 ? TextureFilter::point : TextureFilter::linear;
    if (r.has("wrap")) t->wrap = r.choice("wrap", 0, {"repeat", "clamp"}) == 1 ? TextureWrap::clamp : TextureWrap::repeat;
    if (!r.ok()) return nullptr;
    t->name = prefix;
    return t;
}

}  // namespace

std::shared_ptr<Texture> load_texture_asset(const json& data, AssetContext& ctx) {
    return read_texture(data, ctx, ctx.name());
}

// Starts from a default Material and passes its current values as fallbacks, so most absent keys
// leave the default in place.
std::shared_ptr<Material> load_material_asset(const json& data, AssetContext& ctx) {
    Reader r(data, ctx, "material");
    if (!r.ok()) return nullptr;
    r.only({"color", "main_texture", "tiling", "offset", "uv", "blend", "lit", "double_sided", "smoothness", "emission"});
    auto m = std::make_shared<Material>();
    m->name = ctx.name();
    m->color = r.color("color", m->color);
    m->tiling = r.vector2("tiling", m->tiling);
    m->offset = r.vector2("offset", m->offset);
    // The index is cast straight to the enum, so these names must stand in the order of UvMode,
    // and those on the next line in the order of BlendMode: "transparent" is index 2 in both
    // lists. A value added to either enum needs its name in the same place here.
    m->uv = static_cast<UvMode>(r.choice("uv", 0, {"mesh", "world"}));
    m->blend = static_cast<BlendMode>(r.choice("blend", 0, {"opaque", "cutout", "transparent", "additive"}));
    m->lit = r.boolean("lit", m->lit);
    m->double_sided = r.boolean("double_sided", m->double_sided);
    m->smoothness = r.number("smoothness", m->smoothness, 0, 1);
    m->emission = r.color("emission", m->emission, 64.0f);
    // The texture comes last and only if all else was valid, so no image is loaded or generated
    // for a material that is refused anyway.
    if (r.ok() && r.has("main_texture")) {
        const json& t = r.at("main_texture");
        // A string names a texture asset, an object describes one in place, and null counts as no
        // texture.
        if (t.is_string()) {
            const std::string name = t.get<std::string>();
            std::shared_ptr<Texture> found = ctx.find<Texture>(name, "main_texture");
            if (!found) return nullptr;
            m->main_texture = Asset<Texture>(name, found);
        } else if (t.is_object()) {
            // A texture written in place is read with a context of its own, so its faults are
            // placed relative to the texture. They are then reported again under the material: a
            // fault at "/size" becomes "/main_texture/size". The base directory is passed on so
            // that relative file names resolve as they do for named textures.
            AssetContext inner(ctx.kind(), ctx.name(), ctx.base_dir());
            auto made = read_texture(t, inner, ctx.name() + " texture");
            if (!made) {
                r.fail("main_texture" + inner.at(), "main_texture: " + inner.message());
                return nullptr;
            }
            m->main_texture = Asset<Texture>(ctx.name() + " texture", made);
        } else if (!t.is_null()) {
            r.fail("main_texture", str("main_texture: expected the name of a texture or a texture {\"procedural\": ...}, got ", t.dump()));
        }
    }
    if (!r.ok()) return nullptr;
    return m;
}

std::shared_ptr<Mesh> load_mesh_asset(const json& data, AssetContext& ctx) {
    Reader r(data, ctx, "mesh");
    if (!r.ok()) return nullptr;
    // Exactly one of the two ways to describe a mesh must be present.
    if (r.has("primitive") == r.has("vertices")) {
        r.fail("", "a mesh needs either \"primitive\" (box, sphere, capsule, cylinder, plane, quad) or "
                   "\"vertices\" and \"indices\"");
        return nullptr;
    }
    std::shared_ptr<Mesh> m;
    if (r.has("primitive")) {
        // Accepts the keys of all the primitives together; unused() then refuses those that the
        // chosen one does not take, such as "height" on a sphere.
        r.only({"primitive", "size", "radius", "height", "segments", "rings", "divisions"});
        const std::string kind = r.text("primitive", "");
        if (!r.ok()) return nullptr;
        auto unused = [&](std::initializer_list<const char*> keys) {
            for (const char* k : keys)
                if (r.has(k)) r.fail(k, str("a ", kind, " takes no \"", k, "\""));
        };
        if (kind == "box" || kind == "cube") {
            unused({"radius", "height", "segments", "rings", "divisions"});
            // A box takes "size" as [x, y, z], while a plane and a quad take a single number.
            const Vector3 size = r.vector3("size", Vector3::one());
            // A zero side would flatten the box, and a negative one would mirror it. [1, 0, 1] is
            // refused.
            if (r.ok() && !(size.x > 0 && size.y > 0 && size.z > 0)) r.fail("size", "size: every side must be above 0");
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::box(size));
        } else if (kind == "sphere") {
            unused({"size", "height", "divisions"});
            const float radius = r.number("radius", 0.5f, 1e-4f, 1e4f);
            // The lower limits match those Mesh::sphere clamps to, so a level file gets a message
            // where a direct call would be quietly corrected.
            const int seg = r.integer("segments", 32, 3, 256), rings = r.integer("rings", 16, 2, 256);
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::sphere(radius, seg, rings));
        } else if (kind == "capsule") {
            unused({"size", "divisions"});
            const float radius = r.number("radius", 0.5f, 1e-4f, 1e4f);
            const float height = r.number("height", 2.0f, 1e-4f, 1e4f);
            const int seg = r.integer("segments", 24, 3, 256), rings = r.integer("rings", 8, 1, 128);
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::capsule(radius, height, seg, rings));
        } else if (kind == "cylinder") {
            unused({"size", "rings", "divisions"});
            const float radius = r.number("radius", 0.5f, 1e-4f, 1e4f);
            const float height = r.number("height", 2.0f, 1e-4f, 1e4f);
            const int seg = r.integer("segments", 24, 3, 256);
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::cylinder(radius, height, seg));
        } else if (kind == "plane") {
            unused({"radius", "height", "segments", "rings"});
            const float size = r.number("size", 10.0f, 1e-4f, 1e5f);
            const int div = r.integer("divisions", 10, 1, 512);
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::plane(size, div));
        } else if (kind == "quad") {
            unused({"radius", "height", "segments", "rings", "divisions"});
            const float size = r.number("size", 1.0f, 1e-4f, 1e5f);
            if (r.ok()) m = std::make_shared<Mesh>(Mesh::quad(size));
        } else {
            r.fail("primitive", str("primitive: unknown primitive \"", kind, "\"; one of box, sphere, capsule, cylinder, plane, quad"));
        }
    } else {
        r.only({"vertices", "indices", "normals", "uvs"});
        if (!r.has("indices")) r.fail("", "a mesh with \"vertices\" needs \"indices\" too");
        if (!r.ok()) return nullptr;
        m = std::make_shared<Mesh>();
        const json& v = r.at("vertices");
        if (!v.is_array()) r.fail("vertices", "vertices: expected a list of [x, y, z]");
        // The test of ok() in the loop condition stops at the first bad element, and also keeps
        // the loop from starting when the value is not a list.
        for (size_t i = 0; r.ok() && i < v.size(); ++i) m->positions.push_back(r.vector3(v[i], str("vertices/", i)));
        const json& ix = r.at("indices");
        if (r.ok() && !ix.is_array()) r.fail("indices", "indices: expected a list of vertex numbers");
        for (size_t i = 0; r.ok() && i < ix.size(); ++i) {
            // Refuses negative numbers and anything written with a fraction, even 3.0. Whether the
            // vertex exists is checked later by validate(), once all the lists are read.
            if (!ix[i].is_number_unsigned()) r.fail(str("indices/", i), str("indices: expected a vertex number, got ", ix[i].dump()));
            else m->indices.push_back(ix[i].get<uint32_t>());
        }
        if (r.ok() && r.has("normals")) {
            const json& n = r.at("normals");
            if (!n.is_array()) r.fail("normals", "normals: expected a list of [x, y, z]");
            // Given normals are brought to unit length, so a file may use any scale.
            for (size_t i = 0; r.ok() && i < n.size(); ++i) m->normals.push_back(r.vector3(n[i], str("normals/", i)).normalized());
        }
        if (r.ok() && r.has("uvs")) {
            const json& u = r.at("uvs");
            if (!u.is_array()) r.fail("uvs", "uvs: expected a list of [u, v]");
            for (size_t i = 0; r.ok() && i < u.size(); ++i) {
                if (!u[i].is_array() || u[i].size() != 2 || !u[i][0].is_number() || !u[i][1].is_number())
                    r.fail(str("uvs/", i), str("uvs: expected [u, v], got ", u[i].dump()));
                else m->uvs.push_back({u[i][0].get<float>(), u[i][1].get<float>()});
            }
        }
        if (r.ok()) {
            // Every vertex gets the uv (0, 0) when none are given, which keeps the array as long
            // as the positions. An empty "uvs" list is treated the same way.
            if (m->uvs.empty()) m->uvs.assign(m->positions.size(), Vector2{});
            // Validation comes before the normals are worked out, so these are computed only from
            // indices known to be in range. Given normals are kept; a missing or empty list is
            // filled in from the triangles.
            const std::string why = m->validate();
            if (!why.empty()) r.fail("", why);
            else if (m->normals.empty()) m->recalculate_normals();
            // The builders compute the bounds themselves, but a mesh filled from lists has none
            // until this call.
            m->recalculate_bounds();
        }
    }
    // The common exit for both branches: a primitive whose keys were refused was not built, and a
    // listed mesh may be filled but faulty.
    if (!r.ok() || !m) return nullptr;
    m->name = ctx.name();
    return m;
}

// Ties each asset type to the loader that reads it. The primitives are offered as built-in meshes
// through a type-erased pointer, which still shares ownership with the cache in Mesh::primitive().
void register_render_assets() {
    AssetKinds::add<Texture>(load_texture_asset);
    AssetKinds::add<Material>(load_material_asset);
    AssetKinds::add<Mesh>(load_mesh_asset);
    // "mesh": "box" works without a "meshes" entry; the primitive at its
    // default size is shared by every renderer that names it.
    AssetKinds::add_builtins(Mesh::asset_kind, Mesh::primitive_names(),
                             [](std::string_view name) -> std::shared_ptr<void> { return Mesh::primitive(name); });
}

}  // namespace warren
