#pragma once
// Small components that write what happens to them into a shared journal.

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace warren::test {

inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

// Every hook, logged as "<name>.<hook>".
class Recorder : public Component {
    WARREN_COMPONENT(Recorder)
public:
    std::string label = "r";
    int health = 0;                 // a designer field
    Ref<GameObject> target;         // a reference, remapped in copies
    std::vector<Ref<GameObject>> list;
    int seen_updates = 0;           // state: starts fresh in a copy
    std::function<void(Recorder&)> on_update_fn;

    void reflect(Reflector& r) override {
        r.field("label", label);
        r.field("health", health);
        r.field("target", target);
        r.field("list", list);
        r.state("seen_updates", seen_updates);
    }
    void log(const char* hook) { journal().push_back(label + "." + hook); }
    void awake() override { log("awake"); }
    void on_enable() override { log("on_enable"); }
    void on_disable() override { log("on_disable"); }
    void start() override { log("start"); }
    void fixed_update() override { log("fixed_update"); }
    void update() override {
        ++seen_updates;
        log("update");
        if (on_update_fn) on_update_fn(*this);
    }
    void late_update() override { log("late_update"); }
    void on_destroy() override { log("on_destroy"); }
};

// Overrides no per-frame hook, so it is never put on a per-frame list.
class Quiet : public Component {
    WARREN_COMPONENT(Quiet)
};

inline void register_test_components() {
    ComponentRegistry::instance().add<Recorder>();
    ComponentRegistry::instance().add<Quiet>();
}

}  // namespace warren::test
