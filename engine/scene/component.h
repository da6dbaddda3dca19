#pragma once
// Component: the unit of game logic on a scene object.
//
// Lifecycle (the scene calls these; never call them yourself):
//   awake()                once, when created (or first activated, if created inactive)
//   on_enable/on_disable   each time it becomes active / inactive in the hierarchy
//   start()                once, before its first update or fixed_update, never
//                          inside the call that created it
//   fixed_update()         each physics step, before the physics world steps
//   on_collision_enter, on_trigger_enter   after the step in which a contact began
//   update()               each frame
//   late_update()          each frame, after every update and the timed sequences
//   on_particle_collision  when a particle of a system on this object hits `other`
//   on_destroy()           at the end of the frame that destroyed it
// A component destroyed in a frame is still there for the rest of that frame:
// look-ups find it, bindings and delayed calls reach it, contacts are
// delivered to it and its sequences resume. Only its per-frame hooks stop at
// once. It goes at its farewell (on_disable, on_destroy) at the end of the frame.
// Only components whose class overrides update, fixed_update or late_update
// are put on those lists, so idle components cost nothing per frame.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/ref.h"
#include "engine/core/said_once.h"
#include "engine/core/type_index.h"
#include "engine/scene/reflect.h"
#include "engine/scene/sequence.h"

namespace warren {

class GameObject;
class Transform;
class Scene;
class Reflector;
class Clock;
class Random;
class Collider;
struct Collision;

enum ComponentHooks : uint8_t {
    hook_fixed_update = 1,
    hook_update = 2,
    hook_late_update = 4,
};

class Component;

// What every component of one C++ type shares, made once per type by
// component_class_of<T>(): its number, its per-frame hooks, whether an object
// may carry two, and (built on first use) the table of its operations.
struct ComponentClass {
    uint32_t id = 0;  // TypeIndex<Component>::of<T>()
    const char* name = "";
    uint8_t hooks = 0;
    // Declared in the class: `static constexpr bool unique_per_object = true;`.
    // An object carries one component of such a type at most.
    bool unique_per_object = false;

    // Filled as they are asked for (see component_cast): whether this class
    // is a kind of the type with that number; 0 not asked yet, 1 yes, 2 no.
    mutable std::vector<uint8_t> kinship;
    // See operations_of in reflect.h.
    mutable std::vector<Operation> operations;
    mutable bool operations_built = false;
};

class Component : public Handled {
public:
    Component() = default;
    ~Component() override;

    // Components are made and freed all the time (every copied effect), so
    // their storage comes from the block pool: a component made in steady
    // state takes the block a freed one of about its size gave back. Each
    // still gets a fresh handle; old handles to the freed one stay none.
    static void* operator new(std::size_t size) { return block_pool::take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { block_pool::give(p, size); }

    // The registered type name ("RigidBody", "assault57"); see WARREN_COMPONENT.
    virtual const char* type_name() const = 0;
    // Declares the fields and public operations; see reflect.h.
    virtual void reflect(Reflector&) {}
    // Warnings about suspicious designer data, shown by `warren --check` and at load.
    virtual void configuration_warnings(std::vector<std::string>& out) const {}

    virtual void awake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void start() {}
    virtual void fixed_update() {}
    virtual void update() {}
    virtual void late_update() {}
    virtual void on_collision_enter(const Collision&) {}
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_particle_collision(GameObject& other) {}
    virtual void on_destroy() {}

    GameObject& game_object() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    const Clock& time() const;
    Random& random() const;

    // A disabled component gets no per-frame calls; its sequences keep running.
    bool enabled() const { return enabled_; }
    void set_enabled(bool e);
    bool is_active_and_enabled() const { return live_; }
    // Destroyed: it goes at the end of the frame.
    bool is_destroying() const { return destroying_; }
    // Its destruction's on_disable and on_destroy have run (at the end of the
    // frame that destroyed it): it has let go of what it held, and look-ups
    // pass it over from here until it is freed.
    bool farewelled() const { return farewelled_; }
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    template <class T> T* get_component() const;

    // Timed sequences owned by this component. The first step runs before
    // start_sequence returns. An inactive or farewelled component starts none.
    SequenceHandle start_sequence(Sequence seq);
    // Stops it; a sequence that stops itself ends at its next suspension.
    void stop_sequence(SequenceHandle h);
    void stop_all_sequences();
    bool is_running(SequenceHandle h) const;
    // Calls fn after `seconds` of scaled time (on a later frame, even for 0).
    SequenceHandle invoke(std::function<void()> fn, float seconds);
    // Calls this component's reflected operation `operation` after `seconds`.
    // An unknown name is said once (per component and name) and nothing is scheduled.
    SequenceHandle invoke(std::string_view operation, float seconds);

    // A warning about this component, the first time `key` comes for it:
    // "<object path>: <Type>: <text...>", the form the load's warnings take,
    // so a fault reads the same whether the load or a later frame meets it.
    // The text is only formed then; asking again allocates nothing.
    template <class... A>
    void warn_once(WarnKey key, const A&... text) const {
        if (said_.first(key)) warn(str(text...));
    }
    // Said already, by configuration_warnings at load: a frame that meets it keeps quiet.
    void mark_warned(WarnKey key) const { said_.mark(key); }
    // The fault went away; if it comes back it is said again.
    void forget_warned(WarnKey key) const { said_.forget(key); }

    uint8_t hooks() const { return hooks_; }
    // Its C++ type's shared record; none until it is attached to an object.
    const ComponentClass* component_class() const { return class_; }

private:
    friend class GameObject;
    friend class Scene;
    friend class SequenceScheduler;

    template <class T> friend T* component_cast(Component* c);
    void warn(std::string_view text) const;  // warn_once's form, said now
    GameObject* owner_ = nullptr;
    const ComponentClass* class_ = nullptr;
    uint8_t hooks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool start_queued_ = false;
    bool destroying_ = false;
    bool live_ = false;      // enabled, active in hierarchy, awake, not yet farewelled
    bool runnable_ = false;  // live and started: gets per-frame calls
    bool unlisted_ = false;  // being freed: off the per-frame lists
    bool farewelled_ = false;  // on_disable/on_destroy of its destruction have run
    uint32_t sequence_count_ = 0;
    uint32_t class_id_ = UINT32_MAX;  // class_->id, kept here for get_component's compare
    mutable SaidOnce said_;           // warn_once's keys
};

// Which per-frame hooks a component class overrides, found at compile time.
template <class T>
constexpr uint8_t hooks_of() {
    uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>) m |= hook_fixed_update;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) m |= hook_update;
    if constexpr (!std::is_same_v<decltype(&T::late_update), void (Component::*)()>) m |= hook_late_update;
    return m;
}

template <class T>
constexpr bool is_unique_per_object() {
    if constexpr (requires { T::unique_per_object; }) return T::unique_per_object;
    else return false;
}

template <class T>
const ComponentClass& component_class_of() {
    static const ComponentClass k = [] {
        ComponentClass c;
        c.id = TypeIndex<Component>::of<T>();
        if constexpr (requires { T::static_type_name; }) c.name = T::static_type_name;
        c.hooks = hooks_of<T>();
        c.unique_per_object = is_unique_per_object<T>();
        return c;
    }();
    return k;
}

// `c` as a T, or nullptr when it is not one; T may be its own type or any
// class it derives from. The first time a class is asked about a base type
// the answer comes from dynamic_cast and is kept in the class's record, so
// after that it costs a compare and a table read.
template <class T>
T* component_cast(Component* c) {
    if (!c) return nullptr;
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else if constexpr (!std::is_base_of_v<Component, T>) {
        return dynamic_cast<T*>(c);  // an interface beside Component
    } else {
        const uint32_t want = TypeIndex<Component>::of<std::remove_cv_t<T>>();
        if (c->class_id_ == want) return static_cast<T*>(c);
        const ComponentClass* k = c->class_;
        if (!k) return dynamic_cast<T*>(c);
        if (want < k->kinship.size() && k->kinship[want] != 0) return k->kinship[want] == 1 ? static_cast<T*>(c) : nullptr;
        T* t = dynamic_cast<T*>(c);
        if (k->kinship.size() <= want) k->kinship.resize(want + 1, 0);
        k->kinship[want] = t ? 1 : 2;
        return t;
    }
}
template <class T>
const T* component_cast(const Component* c) {
    return component_cast<T>(const_cast<Component*>(c));
}

}  // namespace warren

// Put in the public section of every concrete component class:
//   class RigidBody : public Component { WARREN_COMPONENT(RigidBody) ... };
#define WARREN_COMPONENT(T)                                              \
public:                                                                  \
    static constexpr const char* static_type_name = #T;                  \
    const char* type_name() const override { return static_type_name; } \
                                                                         \
private:
