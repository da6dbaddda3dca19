#pragma once
// A scene object: name, tag, layer, active flags, transform and components.
// Objects are owned by their Scene; create, copy and destroy them through it.

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"
#include "engine/scene/transform.h"

namespace warren {

class Scene;

inline constexpr const char* k_untagged = "Untagged";
inline constexpr int k_layer_count = 32;
inline constexpr int k_ignore_raycast_layer = 2;

// An object's components, in the order they were added.
using ComponentList = block_pool::List<std::unique_ptr<Component>>;

class GameObject : public Handled {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    // From the block pool, like components: a copied object takes the
    // storage of one freed before it. It gets a fresh handle all the same.
    static void* operator new(std::size_t size) { return block_pool::take(size); }
    static void operator delete(void* p, std::size_t size) noexcept { block_pool::give(p, size); }

    const std::string& name() const { return name_; }
    void set_name(std::string n);
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t);
    bool compare_tag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    // 0..31; other values are refused with a message.
    void set_layer(int layer);

    // Its own flag, and whether it and every parent are active.
    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);

    // Templates are only ever copied: never active, never updated.
    bool is_template() const { return is_template_; }
    bool is_destroying() const { return destroying_; }
    // How many copies deep it was made: 0 for the level's objects and the
    // copies of templates, one past its maker's for a copy a component made
    // (Scene::instantiate_by), a copied object's own for a copy of a copy.
    int copy_generation() const { return copy_generation_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    // "/Parent/Child" for scene objects, "#Template/Child" inside templates.
    std::string path() const;
    // The how-manieth object its scene made, from 1 (templates, copies and
    // their children count alike). Creation order is all it depends on, so
    // the same level, seed and input give every object the same id in every
    // run and on every platform; copies that share a path tell apart by it.
    uint64_t id() const { return id_; }

    // Components by type on this object: T is a component's own type or a
    // class it derives from (get_component<Collider>() finds a BoxCollider).
    // A compare per component (see component_cast), no search of the class tree.
    // One destroyed this frame is still found until its farewell at the end
    // of the frame.
    template <class T>
    T* get_component() const {
        for (const auto& c : components_)
            if (!c->farewelled_)
                if (T* t = component_cast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->farewelled_)
                if (T* t = component_cast<T>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const {
        if (include_inactive || active_in_hierarchy_)
            if (T* t = get_component<T>()) return t;
        for (Transform* c : transform_.children())
            if (T* t = c->game_object().get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children<T>(out, include_inactive);
        return out;
    }
    // This object first, then its parents.
    template <class T>
    T* get_component_in_parent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->game_object().get_component<T>()) return c;
        return nullptr;
    }
    Component* get_component(std::string_view type_name) const;
    const ComponentList& components() const { return components_; }

    // Adds a component; it wakes at once unless the object is inactive or
    // still being built (a copy or a level being loaded). A type declared
    // unique_per_object that the object already carries is not added again:
    // that is logged and the one it has is returned. One destroyed this frame
    // makes room at once, so a replacement can be added in the same frame.
    template <class T, class... A>
    T& add_component(A&&... args) {
        const ComponentClass& k = component_class_of<T>();
        if (k.unique_per_object)
            if (Component* existing = refuse_second(k)) return static_cast<T&>(*existing);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        attach(std::move(c), k);
        return ref;
    }
    // A component made by a factory (the registry's, for levels and copies),
    // of the class `k`; the same rule for unique types.
    Component& add_component(std::unique_ptr<Component> c, const ComponentClass& k);

private:
    friend class Scene;
    friend class Transform;
    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (include_inactive || active_in_hierarchy_)
            for (T* t : get_components<T>()) out.push_back(t);
        for (Transform* c : transform_.children()) c->game_object().collect_in_children<T>(out, include_inactive);
    }
    Component& attach(std::unique_ptr<Component> c, const ComponentClass& k);
    // The live component of class k it already has (with a message), or none.
    Component* refuse_second(const ComponentClass& k) const;

    Scene* scene_;
    std::string name_;
    std::string tag_ = k_untagged;
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool is_template_ = false;
    bool destroying_ = false;
    uint16_t copy_generation_ = 0;
    size_t owned_index_ = 0;  // place in the scene's list of objects
    uint64_t id_ = 0;
    Transform transform_;
    ComponentList components_;
};

template <class T>
T* Component::get_component() const {
    return owner_->get_component<T>();
}

// An object is written as its path, so a message that names one, handed to
// warn_once, builds the path only when it is said.
std::ostream& operator<<(std::ostream& os, const GameObject& o);

// Ref<GameObject> fields: "@/path" for a scene object, "#Template" for a template.
template <>
struct FieldTraits<Ref<GameObject>> {
    static FieldType make() {
        FieldType t = FieldType::of(FieldKind::object_ref, "scene object");
        t.get_ref = [](const void* p) -> Handled* { return static_cast<const Ref<GameObject>*>(p)->get(); };
        t.set_ref = [](void* p, Handled* h) { *static_cast<Ref<GameObject>*>(p) = Ref<GameObject>(dynamic_cast<GameObject*>(h)); };
        return t;
    }
};

// Ref<T> fields for component types T: the T on the object a level names.
template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static FieldType make() {
        FieldType t = FieldType::of(FieldKind::component_ref, T::static_type_name);
        t.get_ref = [](const void* p) -> Handled* { return static_cast<const Ref<T>*>(p)->get(); };
        // What is stored in a component reference is always a component.
        t.set_ref = [](void* p, Handled* h) { *static_cast<Ref<T>*>(p) = Ref<T>(component_cast<T>(static_cast<Component*>(h))); };
        t.find_component = [](GameObject& o) -> Component* { return o.get_component<T>(); };
        t.is_component = [](const Handled* h) { return component_cast<T>(dynamic_cast<const Component*>(h)) != nullptr; };
        return t;
    }
};

}  // namespace warren
