/*
 * Supplies the components, asset kinds and counters that level tests load from JSON and then
 * inspect. The reflect methods tell the loader and the dumper which members a level may set
 * (field), which belong to the run (state) and which calls a binding may make (operation).
 * Bindings on Mover and Relay reach Spinner's operations, whose effects stay readable in its
 * public members. register_level_test_types must run before a level that uses these types is
 * loaded.
 */
#pragma once
// Small components with one field of every reflected kind, for level tests.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/level/asset_kinds.h"
#include "engine/scene/reflect.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace warren::test {
enum class Gait { walk, run, fly };
}  // namespace warren::test

template <>
struct warren::EnumNames<warren::test::Gait> {
    // Position gives the value: "fly" is entry 2 and Gait::fly is 2. A new gait has to go into the
    // enum and this list at the same place.
    static std::vector<std::string> names() { return {"walk", "run", "fly"}; }
};

namespace warren::test {

struct Clip {
    static constexpr const char* asset_kind = "clips";
    float length = 0;
};

// A cue plays a clip, then perhaps another cue: assets that name assets.
struct Cue {
    static constexpr const char* asset_kind = "cues";
    std::shared_ptr<Clip> clip;
    std::shared_ptr<Cue> then;
};
inline int& cues_loaded() {
    static int n = 0;
    return n;
}

struct Wave {
    static constexpr const char* type_label = "Wave";
    int32_t count = 0;
    float delay = 0;
    Ref<GameObject> spawn_point;
    int32_t spawned = 0;  // state
    void reflect(Reflector& r) {
        r.field("count", count);
        r.field("delay", delay);
        r.field("spawn_point", spawn_point);
        r.state("spawned", spawned);
    }
};

// One counter for the whole process, so a test has to start it from zero. Mover and Spinner add to
// it; a waking Relay or Body does not show here.
inline int& awake_count() {
    static int n = 0;
    return n;
}

class Spinner : public Component {
    WARREN_COMPONENT(Spinner)
public:
    float rate = 0;
    int32_t spins = 0;  // state
    std::string said;   // state
    std::vector<std::string> calls;  // what the operations of several arguments were given
    void Spin(int n) { spins += n; }
    void Say(const std::string& s) { said = s; }
    void Stop() { rate = 0; }
    void Hit(int value, bool glass) { calls.push_back("Hit " + std::to_string(value) + (glass ? " glass" : " door")); }
    void Jolt(float magnitude, float duration) { calls.push_back("Jolt " + std::to_string(magnitude) + " " + std::to_string(duration)); }
    void Aim(Vector2 v) { calls.push_back("Aim " + std::to_string(v.x) + " " + std::to_string(v.y)); }
    // A null object is recorded as "nothing", so Mark(nullptr, 3) leaves "Mark nothing 3".
    void Mark(GameObject* o, int n) { calls.push_back("Mark " + (o ? o->path() : std::string("nothing")) + " " + std::to_string(n)); }
    void reflect(Reflector& r) override {
        r.field("rate", rate);
        r.state("spins", spins);
        r.state("said", said);
        r.operation("Spin", this, &Spinner::Spin);
        r.operation("Say", this, &Spinner::Say);
        r.operation("Stop", this, &Spinner::Stop);
        r.operation("Hit", this, &Spinner::Hit);
        r.operation("Jolt", this, &Spinner::Jolt);
        r.operation("Aim", this, &Spinner::Aim);
        r.operation("Mark", this, &Spinner::Mark);
    }
    void awake() override { ++awake_count(); }
};

class Mover : public Component {
    WARREN_COMPONENT(Mover)
public:
    bool armed = false;
    int32_t hits = 0;
    float speed = 1;
    std::string label;
    Vector3 offset;
    Vector2 span;
    Quaternion turn;
    Gait gait = Gait::walk;
    Ref<GameObject> target;
    Ref<Spinner> spinner;
    std::vector<Ref<GameObject>> route;
    std::vector<Wave> waves;
    Binding on_hit;
    Asset<Clip> clip;
    int32_t frames_seen = 0;  // state
    Vector3 last_offset;      // state
    // Left out of reflect, so no level can set it and no dump shows it; only awake writes it.
    bool woke_with_target = false;

    void reflect(Reflector& r) override {
        r.field("armed", armed);
        r.field("hits", hits);
        r.field("speed", speed);
        r.field("label", label);
        r.field("offset", offset);
        r.field("span", span);
        r.field("turn", turn);
        r.field("gait", gait);
        r.field("target", target);
        r.field("spinner", spinner);
        r.field("route", route);
        r.field("waves", waves);
        r.field("on_hit", on_hit);
        r.field("clip", clip);
        r.state("frames_seen", frames_seen);
        r.state("last_offset", last_offset);
    }
    void awake() override {
        ++awake_count();
        woke_with_target = static_cast<bool>(target);  // every field is in place before awake
    }
    void update() override {
        ++frames_seen;
        last_offset = offset;
    }
    void configuration_warnings(std::vector<std::string>& out) const override {
        // The bound is strict, so 100 passes without a warning. The cast drops the fraction: 150.9
        // would be reported as 150.
        if (speed > 100) out.push_back("speed " + std::to_string(static_cast<int>(speed)) + " m/s is faster than anything can follow");
    }
};

// Calls its bindings when fired, as a button's click calls on_click.
class Relay : public Component {
    WARREN_COMPONENT(Relay)
public:
    Binding next;
    std::vector<Binding> then;
    int32_t fired = 0;  // state
    void fire() {
        ++fired;
        // A binding with no component name counts as unset and is passed over. The entries of then
        // get no such check.
        if (!next.component.empty()) next.invoke();
        for (size_t i = 0; i < then.size(); ++i) then[i].invoke();
    }
    void reflect(Reflector& r) override {
        r.field("next", next);
        r.field("then", then);
        r.state("fired", fired);
        // The names given to invokes are those of the binding fields above. They tell the loader
        // which bindings fire runs, which lets it follow one Relay.fire to the next and refuse a
        // circle.
        r.operation("fire", this, &Relay::fire).invokes("next").invokes("then");
    }
};

// One per object, like a rigid body.
class Body : public Component {
    WARREN_COMPONENT(Body)
public:
    static constexpr bool unique_per_object = true;
    float mass = 1;
    void reflect(Reflector& r) override { r.field("mass", mass); }
};

inline void register_level_test_types() {
    ComponentRegistry::instance().add<Mover>();
    ComponentRegistry::instance().add<Spinner>();
    ComponentRegistry::instance().add<Relay>();
    ComponentRegistry::instance().add<Body>();
    AssetKinds::add<Clip>([](const nlohmann::json& data, AssetContext& ctx) -> std::shared_ptr<Clip> {
        if (!data.is_object() || !data.contains("length") || !data["length"].is_number()) {
            ctx.error("a clip needs a \"length\" in seconds", data.is_object() && data.contains("length") ? "/length" : "");
            return nullptr;
        }
        auto clip = std::make_shared<Clip>();
        clip->length = data["length"].get<float>();
        return clip;
    });
    // {"clip": "walk", "then": "other cue"}
    AssetKinds::add<Cue>([](const nlohmann::json& data, AssetContext& ctx) -> std::shared_ptr<Cue> {
        // Counted before the lookups, so a cue whose clip or successor cannot be found is counted
        // too.
        ++cues_loaded();
        auto cue = std::make_shared<Cue>();
        // find has already reported what went wrong when it gives null, so returning null only
        // passes the failure on. A cue without either key is valid and keeps null pointers.
        if (data.contains("clip") && !(cue->clip = ctx.find<Clip>(data["clip"].get<std::string>(), "clip"))) return nullptr;
        if (data.contains("then") && !(cue->then = ctx.find<Cue>(data["then"].get<std::string>(), "then"))) return nullptr;
        return cue;
    });
    // A clip every level has without declaring it.
    static const auto silence = std::make_shared<Clip>();
    // The static above is made once however often registration runs, so the built-in keeps one
    // address and tests can compare it with builtin_silence().
    AssetKinds::add_builtins(Clip::asset_kind, {"silence"}, [](std::string_view name) -> std::shared_ptr<void> {
        return name == "silence" ? silence : nullptr;
    });
}
inline Clip* builtin_silence() { return static_cast<Clip*>(AssetKinds::builtin(Clip::asset_kind, "silence").get()); }

}  // namespace warren::test
