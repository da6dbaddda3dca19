#pragma once
// The scene owns every object, runs the frame loop and offers services.
//
// One frame, in this order (Scene::frame owns it):
//   1. systems' begin_frame (input is sampled here)
//   2. the physics steps that fall due from scaled time; for each step:
//      fixed_update of every component, the systems' physics_step (the
//      physics world steps), then the systems' after_physics_step (contact
//      notifications)
//   3. update
//   4. timed sequences that are due
//   5. late_update
//   6. systems' render
//   7. sequences waiting for the end of the frame
//   8. destructions (sequences stop, on_disable, on_destroy, then the memory
//      is freed and every handle to it compares equal to none); until then
//      what was destroyed in the frame is still there
// Pending start() calls run at the beginning of phases 2 (each step), 3
// and 5, so a start never runs inside the call that created its component.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/said_once.h"
#include "engine/core/type_index.h"
#include "engine/scene/game_object.h"
#include "engine/scene/sequence.h"

namespace warren {

class Scene;

// Something a scene keeps one of (the physics world, the input state, the
// audio mixer): made on first use by scene.service<T>(), destroyed with the
// scene after every object.
class SceneService {
public:
    virtual ~SceneService() = default;
};

// A service that also takes part in the frame. Lower order runs first.
class SceneSystem : public SceneService {
public:
    virtual int order() const { return 0; }
    virtual void begin_frame(Scene&) {}
    virtual void physics_step(Scene&, float step_seconds) {}
    virtual void after_physics_step(Scene&) {}
    virtual void render(Scene&) {}
    virtual void end_frame(Scene&) {}
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // ---- objects -----------------------------------------------------------
    GameObject& create_object(std::string name = "GameObject", GameObject* parent = nullptr);
    // A template: only ever copied, never active.
    GameObject& create_template(std::string name, GameObject* parent = nullptr);
    // A copy of `original` (a template or a live object) with every
    // component's designer fields and every child. References inside the
    // copied hierarchy point to the copy's own objects; others stay as they
    // are. State fields start fresh. The copy is active unless the original
    // is inactive (templates count as active when their own flag is set).
    GameObject& instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                            GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    // A copy that `maker` makes (a can's fireballs, its sound): one copy
    // generation past maker's object. Copies that copies make could go on
    // without end (a can whose fireball is a can multiplies the scene at
    // every explosion), so a copy past k_max_copy_generation is not made:
    // none is returned and the scene says so once.
    static constexpr int k_max_copy_generation = 2;
    GameObject* instantiate_by(const Component& maker, const GameObject& original, const Vector3& position,
                               const Quaternion& rotation);

    // Takes effect at the end of the frame; until then the object is still
    // there for everything but the per-frame hooks: look-ups find it,
    // bindings, delayed calls and contacts reach it, its sequences resume.
    // Then its sequences stop, on_disable and on_destroy run, and it is freed.
    void destroy(GameObject& object);
    void destroy(Component& component);

    // By name, or by path "Parent/Child" from a root ("/Parent/Child" also
    // works); active objects only, like the game expects. These find an
    // object destroyed this frame until the end of the frame, as every
    // look-up does.
    GameObject* find(std::string_view name_or_path) const;
    GameObject* find_with_tag(std::string_view tag) const;
    std::vector<GameObject*> find_objects_with_tag(std::string_view tag) const;
    GameObject* find_template(std::string_view name) const;
    // An object by its path, active or not ("/A/B" or "#Template/B").
    GameObject* find_by_path(std::string_view path) const;

    const std::vector<GameObject*>& roots() const { return roots_; }
    const std::vector<GameObject*>& templates() const { return templates_; }
    size_t root_index(const GameObject& o) const;
    // Every scene object, parents before children, in sibling order.
    void for_each_object(const std::function<void(GameObject&)>& fn, bool include_templates = false) const;

    // Copies and level loads build many objects, then wake them all at once
    // so that awake sees every sibling component and field in place.
    class BuildScope {
    public:
        explicit BuildScope(Scene& s) : s_(s) { ++s_.build_depth_; }
        ~BuildScope() { s_.end_build(); }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;
    private:
        Scene& s_;
    };

    // ---- time, random, sequences -------------------------------------------
    Clock& time() { return clock_; }
    const Clock& time() const { return clock_; }
    Random& random() { return random_; }
    SequenceScheduler& sequences() { return sequences_; }

    // ---- services -----------------------------------------------------------
    // By a small number per service type, an index into a table: no search.
    template <class T>
    T& service() {
        if (T* s = find_service<T>()) return *s;
        auto owned = std::make_unique<T>(*this);
        T& ref = *owned;
        SceneSystem* sys = nullptr;
        if constexpr (std::is_base_of_v<SceneSystem, T>) sys = &ref;
        add_service(TypeIndex<SceneService>::of<T>(), std::move(owned), sys);
        return ref;
    }
    template <class T>
    T* find_service() const {
        static_assert(std::is_base_of_v<SceneService, T>);
        const uint32_t i = TypeIndex<SceneService>::of<T>();
        return i < service_slots_.size() ? static_cast<T*>(service_slots_[i]) : nullptr;
    }

    // Calls fn(component) for each live component of `o` (enabled and
    // active), in order: how collision, trigger and particle events reach
    // their handlers. Components a handler adds wait for the next event; ones
    // it disables get nothing more. One destroyed this frame, by a handler or
    // earlier, still gets them until the end of the frame.
    template <class Fn>
    static void deliver(GameObject& o, Fn&& fn) {
        const auto& list = o.components();
        const size_t n = list.size();
        for (size_t i = 0; i < n && i < list.size(); ++i) {
            Component& c = *list[i];
            if (c.is_active_and_enabled()) fn(c);
        }
    }

    // ---- the frame ------------------------------------------------------------
    // Runs one frame of `unscaled_seconds` real time.
    void frame(float unscaled_seconds);
    uint64_t frame_count() const { return clock_.frame_count(); }
    // Physics steps run in the last frame.
    int steps_last_frame() const { return steps_last_frame_; }
    // How far the frame is between the last physics step and the next, 0..1
    // (for drawing interpolated bodies).
    float physics_alpha() const {
        const double a = physics_accumulator_ / clock_.fixed_delta();
        return static_cast<float>(a < 0 ? 0 : (a > 1 ? 1 : a));
    }
    // At most this many physics steps in one frame (the rest of the time is dropped).
    void set_max_steps_per_frame(int n) { max_steps_per_frame_ = n < 1 ? 1 : n; }
    size_t object_count() const { return object_count_; }
    // Bumped whenever an object changes parent; readers that depend on the
    // hierarchy (colliders joining the body above them) compare it.
    uint64_t hierarchy_version() const { return hierarchy_version_; }

    // Bumped whenever an answer of find, find_with_tag or find_objects_with_tag
    // could change: an object made or freed, renamed or retagged, moved in
    // the hierarchy, or made active or inactive.
    uint64_t find_version() const { return find_version_; }

    // Runs the destructions now (tests and tools between frames).
    void flush_destroyed() { process_destructions(); }

private:
    friend class GameObject;
    friend class Transform;
    friend class Component;

    void add_service(uint32_t index, std::unique_ptr<SceneService> s, SceneSystem* sys);
    void merge_pending_systems();

    GameObject& new_object(std::string name, GameObject* parent, bool is_template);
    // Moves o under parent (none: a root); activation follows with refresh_activation.
    void link(GameObject& o, GameObject* parent);
    void refresh_activation(GameObject& o);
    void set_object_active_in_hierarchy(GameObject& o, bool active);
    void component_attached(Component& c);
    void wake(Component& c);
    void component_became_live(Component& c);
    void component_lost_live(Component& c);
    void end_build();
    void flush_starts();
    template <class Fn>
    void run_list(std::vector<Component*>& list, Fn fn);
    void mark_destroying(GameObject& o);
    void process_destructions();
    void free_object(GameObject* o);
    void objects_changed() { ++find_version_; }
    // The answers of the finds by name and tag since find_version_ last
    // changed: a thousand bunnies starting in one frame search the scene once.
    struct FoundEntry {
        int kind = 0;  // 0 find by name, 1 the first with a tag, 2 every one with a tag
        std::string key;
        std::vector<GameObject*> found;  // the answer; at most one for kinds 0 and 1
    };
    const FoundEntry* cached_find(int kind, std::string_view key) const;
    const FoundEntry& remember_find(int kind, std::string_view key, std::vector<GameObject*> found) const;
public:
    struct CopyScratch;  // the lists a copy works in (scene.cpp)
private:
    GameObject& copy_hierarchy(const GameObject& src, GameObject* parent, int generation, CopyScratch& s);
    GameObject& instantiate(const GameObject& original, GameObject* parent, int generation);
    void farewell(Component& c);
    void farewell_tree(GameObject& o);

    Clock clock_;
    Random random_;
    SequenceScheduler sequences_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> templates_;
    std::vector<std::unique_ptr<GameObject>> owned_;  // every object; index in object_slot_
    size_t object_count_ = 0;
    uint64_t objects_made_ = 0;  // the last object's id
    std::vector<Component*> fixed_list_, update_list_, late_list_;
    std::vector<Ref<Component>> pending_start_;
    std::vector<Ref<Component>> pending_wake_;
    std::vector<Ref<Component>> spare_wake_;  // storage end_build hands back
    std::vector<Ref<GameObject>> destroy_objects_;
    std::vector<Ref<Component>> destroy_components_;
    // Storage the destruction pass hands back for its next round.
    std::vector<Ref<GameObject>> spare_destroy_objects_;
    std::vector<Ref<Component>> spare_destroy_components_;
    std::vector<GameObject*> spare_dead_objects_;
    std::vector<Component*> spare_dead_components_;
    std::vector<std::unique_ptr<SceneService>> services_;  // in the order they were made
    std::vector<SceneService*> service_slots_;             // by TypeIndex<SceneService>
    std::vector<SceneSystem*> systems_;
    std::vector<SceneSystem*> pending_systems_;  // made during a frame: join at the next one
    bool in_frame_ = false;
    double physics_accumulator_ = 0;
    int steps_last_frame_ = 0;
    int max_steps_per_frame_ = 16;
    int build_depth_ = 0;
    uint64_t hierarchy_version_ = 0;
    uint64_t find_version_ = 0;
    mutable uint64_t found_version_ = ~uint64_t{0};  // the find_version_ the entries answer for
    mutable std::vector<FoundEntry> found_;
    bool tearing_down_ = false;
    SaidOnce said_;  // the scene's own warnings, each said once
    std::unique_ptr<CopyScratch> copy_scratch_;
};

}  // namespace warren
