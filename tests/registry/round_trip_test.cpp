// Every component type of the spawn tables, engine and game alike, keeps its
// fields on the three paths that read its reflect: a dump written back as a
// level entry loads to the same dump, and a copy made by instantiate carries
// the same designer fields. Each type is tried as it is made and again with
// every designer field of a plain kind moved off its default, so a field that
// one path reads and another drops shows as a difference in its own name.
// Every default is within its field's rule: a component made by code or
// left at its defaults in a level loads with no warning about itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/field_list.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"

using namespace warren;
using nlohmann::json;

namespace {

// ---- designer data of a dump ------------------------------------------------------

json designer_json(void* value, const FieldType& t, const json& dumped);

// A record's designer fields; its state fields are not level data.
json designer_record(void* value, const FieldType& t, const json& dumped) {
    json out = json::object();
    for (const FieldSlot& f : fields_of_record(t, value))
        if (f.role == FieldRole::design) out[f.name] = designer_json(f.value, *f.type, dumped.at(f.name));
    return out;
}

json designer_json(void* value, const FieldType& t, const json& dumped) {
    if (t.kind == FieldKind::record) return designer_record(value, t, dumped);
    if (t.kind == FieldKind::list && t.element->kind == FieldKind::record) {
        json out = json::array();
        for (size_t i = 0; i < t.list_size(value); ++i)
            out.push_back(designer_record(t.list_at(value, i), *t.element, dumped.at(i)));
        return out;
    }
    return dumped;
}

// The component as a level writes it: its type and its designer fields.
json level_entry(Component& c) {
    const json dumped = dump_component(c);
    json entry{{"type", c.type_name()}, {"enabled", dumped["enabled"]}};
    for (const FieldSlot& f : fields_of(c))
        if (f.role == FieldRole::design) entry[f.name] = designer_json(f.value, *f.type, dumped["fields"].at(f.name));
    return entry;
}

// ---- values off their defaults ---------------------------------------------------------

// Moves a designer value of a plain kind off what it was: references point at
// `other`; assets, bindings and component references stay as made, since
// what they may name depends on the type.
void touch(void* value, const FieldType& t, GameObject& other) {
    switch (t.kind) {
        case FieldKind::boolean: *static_cast<bool*>(value) = !*static_cast<bool*>(value); return;
        case FieldKind::int32: *static_cast<int32_t*>(value) += 1; return;
        case FieldKind::float32: *static_cast<float*>(value) += 0.5f; return;
        case FieldKind::string: *static_cast<std::string*>(value) += "probe"; return;
        case FieldKind::vector2: *static_cast<Vector2*>(value) = *static_cast<Vector2*>(value) + Vector2(0.25f, 0.5f); return;
        case FieldKind::vector3: *static_cast<Vector3*>(value) = *static_cast<Vector3*>(value) + Vector3(0.25f, 0.5f, 0.75f); return;
        case FieldKind::quaternion: *static_cast<Quaternion*>(value) = Quaternion::euler({10, 20, 30}); return;
        case FieldKind::object_ref: t.set_ref(value, &other); return;
        case FieldKind::enumeration:
            if (t.enum_names.size() > 1) t.set_enum(value, (t.get_enum(value) + 1) % static_cast<int>(t.enum_names.size()));
            return;
        case FieldKind::list:
            t.list_resize(value, t.list_size(value) + 1);
            touch(t.list_at(value, t.list_size(value) - 1), *t.element, other);
            return;
        case FieldKind::record:
            for (const FieldSlot& f : fields_of_record(t, value))
                if (f.role == FieldRole::design) touch(f.value, *f.type, other);
            return;
        case FieldKind::component_ref:
        case FieldKind::asset:
        case FieldKind::binding: return;
    }
}

// ---- the fixture ---------------------------------------------------------------------------

struct RegistryRoundTrip : ::testing::Test {
    static void SetUpTestSuite() {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
    }

    // A scene with "/Other" (what touched references name) and "/Probe"
    // carrying one component of the type, woken once its fields are set.
    struct Made {
        Scene scene;
        Component* component = nullptr;
    };
    static void make(Made& m, const ComponentType& type, bool touched) {
        Scene::BuildScope build(m.scene);
        GameObject& other = m.scene.create_object("Other");
        GameObject& probe = m.scene.create_object("Probe");
        m.component = &probe.add_component(type.create(), *type.component_class);
        if (touched)
            for (const FieldSlot& f : fields_of(*m.component))
                if (f.role == FieldRole::design) touch(f.value, *f.type, other);
    }

    static void check_type(const ComponentType& type, bool touched) {
        SCOPED_TRACE(testing::Message() << type.name << (touched ? ", every designer field set" : ", as made"));
        Made original;
        make(original, type, touched);
        const json dumped = dump_component(*original.component);
        // One name, one field: a second field of a name would be dumped over
        // the first and never loaded.
        const std::vector<FieldSlot> slots = fields_of(*original.component);
        for (size_t i = 0; i < slots.size(); ++i)
            for (size_t k = 0; k < i; ++k)
                EXPECT_STRNE(slots[i].name, slots[k].name) << "declared twice";

        // Written back as a level entry and loaded: the same dump, state fields included.
        const json level{{"objects", json::array({{{"name", "Other"}},
                                                  {{"name", "Probe"}, {"components", json::array({level_entry(*original.component)})}}})}};
        Scene loaded_scene;
        const LoadResult r = load_level_text(loaded_scene, level.dump(), type.name + ".json");
        ASSERT_TRUE(r.ok) << r.error << "\n" << level.dump(1);
        GameObject* probe = loaded_scene.find_by_path("/Probe");
        ASSERT_NE(probe, nullptr);
        Component* loaded = probe->get_component(type.name);
        ASSERT_NE(loaded, nullptr);
        const json reloaded = dump_component(*loaded);
        for (const auto& [key, value] : dumped["fields"].items())
            EXPECT_EQ(reloaded["fields"][key], value) << "field " << key << " after loading";
        EXPECT_EQ(reloaded, dumped);

        // Copied: the same designer fields (state starts fresh).
        GameObject& copy = original.scene.instantiate(original.component->game_object());
        Component* copied = copy.get_component(type.name);
        ASSERT_NE(copied, nullptr);
        const json copied_dump = dump_component(*copied);
        for (const FieldSlot& f : fields_of(*copied))
            if (f.role == FieldRole::design) {
                EXPECT_EQ(copied_dump["fields"][f.name], dumped["fields"][f.name]) << "field " << f.name << " of the copy";
            }
    }
};

TEST_F(RegistryRoundTrip, EveryTypeLoadsAndCopiesWhatItDumps) {
    const auto& types = ComponentRegistry::instance().types();
    ASSERT_FALSE(types.empty());
    for (const ComponentType& type : types) {
        check_type(type, false);
        check_type(type, true);
    }
}

TEST_F(RegistryRoundTrip, EveryDefaultIsWithinItsRule) {
    size_t ruled = 0;
    for (const ComponentType& type : ComponentRegistry::instance().types()) {
        Made m;
        make(m, type, false);
        const std::vector<FieldSlot> slots = fields_of(*m.component);
        for (const FieldSlot& f : slots) ruled += !f.rule.empty();
        std::vector<std::string> outside;
        field_rule_warnings(*m.component, outside);
        for (const std::string& o : outside) ADD_FAILURE() << o;
    }
    EXPECT_GT(ruled, 0u) << "no field declares a rule: the registry reflects none of them";
}

}  // namespace
