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
// Only components whose class overrides update, fixed_update or late_update
// are put on those lists, so idle components cost nothing per frame.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/ref.h"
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

class Component : public Handled {
public:
    Component() = default;
    ~Component() override;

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
    bool is_destroying() const { return destroying_; }
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    template <class T> T* get_component() const;

    // Timed sequences owned by this component. The first step runs before
    // start_sequence returns.
    SequenceHandle start_sequence(Sequence seq);
    // Stops it; a sequence that stops itself ends at its next suspension.
    void stop_sequence(SequenceHandle h);
    void stop_all_sequences();
    bool is_running(SequenceHandle h) const;
    // Calls fn after `seconds` of scaled time (on a later frame, even for 0).
    SequenceHandle invoke(std::function<void()> fn, float seconds);
    // Calls this component's reflected operation `operation` after `seconds`.
    // An unknown name is logged once and nothing is scheduled.
    SequenceHandle invoke(std::string_view operation, float seconds);

    uint8_t hooks() const { return hooks_; }

private:
    friend class GameObject;
    friend class Scene;
    friend class SequenceScheduler;

    GameObject* owner_ = nullptr;
    uint8_t hooks_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool start_queued_ = false;
    bool destroying_ = false;
    bool live_ = false;      // enabled, active in hierarchy, not destroying, awake
    bool runnable_ = false;  // live and started: gets per-frame calls
    bool unlisted_ = false;  // being freed: off the per-frame lists
    bool farewelled_ = false;  // on_disable/on_destroy of its destruction have run
    uint32_t sequence_count_ = 0;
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

}  // namespace warren

// Put in the public section of every concrete component class:
//   class RigidBody : public Component { WARREN_COMPONENT(RigidBody) ... };
#define WARREN_COMPONENT(T)                                              \
public:                                                                  \
    static constexpr const char* static_type_name = #T;                  \
    const char* type_name() const override { return static_type_name; } \
                                                                         \
private:
