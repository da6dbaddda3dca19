/*
 * Stores changes to a scene object and tells its scene about those that matter there: a new name
 * or tag, a flipped active flag, an added component. Both forms of add_component pass through
 * refuse_second for unique types and end in attach, which hands ownership to the object.
 */
#include "engine/scene/game_object.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace warren {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::set_layer(int layer) {
    if (layer < 0 || layer >= k_layer_count) {
        Log::error(str(path(), ": layer ", layer, " is outside 0..31; keeping ", layer_));
        return;
    }
    layer_ = layer;
}

void GameObject::set_name(std::string n) {
    name_ = std::move(n);
    scene_->objects_changed();
}

void GameObject::set_tag(std::string t) {
    tag_ = t.empty() ? k_untagged : std::move(t);
    scene_->objects_changed();
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    scene_->refresh_activation(*this);
}

std::string GameObject::path() const {
    std::string p = name_;
    // Walks upward, prepending each parent: "Child" becomes "Parent/Child", then "/Parent/Child".
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->game_object().name_ + "/" + p;
    return (is_template_ ? "#" : "/") + p;
}

std::ostream& operator<<(std::ostream& os, const GameObject& o) { return os << o.path(); }

// Matches the exact type name, so a base class's name does not find a derived component as the
// template form does.
Component* GameObject::get_component(std::string_view type_name) const {
    for (const auto& c : components_)
        if (!c->farewelled_ && type_name == c->type_name()) return c.get();
    return nullptr;
}

// Tests is_destroying, not farewelled_, so a dying component that get_component still finds does
// not block its replacement.
Component* GameObject::refuse_second(const ComponentClass& k) const {
    for (const auto& c : components_)
        if (!c->is_destroying() && c->component_class() == &k) {
            Log::error(str(path(), ": already has a ", k.name, "; an object carries one at most, so no second is added"));
            return c.get();
        }
    return nullptr;
}

// On refusal `c` is destroyed with the call; use only the returned reference.
Component& GameObject::add_component(std::unique_ptr<Component> c, const ComponentClass& k) {
    if (k.unique_per_object)
        if (Component* existing = refuse_second(k)) return *existing;
    return attach(std::move(c), k);
}

Component& GameObject::attach(std::unique_ptr<Component> c, const ComponentClass& k) {
    Component& ref = *c;
    ref.owner_ = this;
    ref.class_ = &k;
    ref.class_id_ = k.id;
    ref.hooks_ = k.hooks;
    components_.push_back(std::move(c));
    // Comes last, so the scene sees the owner, class and hooks already set.
    scene_->component_attached(ref);
    return ref;
}

}  // namespace warren
