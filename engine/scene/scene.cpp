#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace warren {

Scene::Scene() {
    // Room for what one copy of a level's templates (a bunny, a can's
    // fireballs) wakes and starts, so the first copies in play take no memory
    // for the lists themselves.
    pending_start_.reserve(256);
    pending_wake_.reserve(256);
    spare_wake_.reserve(256);
}

Scene::~Scene() {
    tearing_down_ = true;
    // Objects go first, with their on_disable/on_destroy, while the services
    // they talk to (physics, audio) still exist.
    for (int round = 0; round < 8 && (!roots_.empty() || !templates_.empty()); ++round) {
        for (GameObject* r : std::vector<GameObject*>(roots_)) destroy(*r);
        for (GameObject* t : std::vector<GameObject*>(templates_)) destroy(*t);
        process_destructions();
    }
    for (auto& o : owned_) o.reset();
    owned_.clear();
    systems_.clear();
    pending_systems_.clear();
    // Newest first; a service's destructor may still look up an older one.
    while (!services_.empty()) {
        std::unique_ptr<SceneService> gone = std::move(services_.back());
        services_.pop_back();
        for (SceneService*& slot : service_slots_)
            if (slot == gone.get()) slot = nullptr;
        gone.reset();
    }
}

// ---- objects ------------------------------------------------------------------

GameObject& Scene::new_object(std::string name, GameObject* parent, bool is_template) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& o = *owned;
    o.owned_index_ = owned_.size();
    o.id_ = ++objects_made_;
    objects_changed();
    owned_.push_back(std::move(owned));
    ++object_count_;
    o.is_template_ = is_template || (parent && parent->is_template_);
    if (parent) {
        o.transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o.transform_);
    } else {
        (o.is_template_ ? templates_ : roots_).push_back(&o);
    }
    o.active_in_hierarchy_ = !o.is_template_ && o.active_self_ && (!parent || parent->active_in_hierarchy_);
    if (parent && parent->destroying_) o.destroying_ = true;  // dies with its parent at the end of the frame
    return o;
}

GameObject& Scene::create_object(std::string name, GameObject* parent) { return new_object(std::move(name), parent, false); }

GameObject& Scene::create_template(std::string name, GameObject* parent) { return new_object(std::move(name), parent, true); }

size_t Scene::root_index(const GameObject& o) const {
    const auto& list = o.is_template_ ? templates_ : roots_;
    auto it = std::find(list.begin(), list.end(), &o);
    return static_cast<size_t>(it - list.begin());
}

void Scene::link(GameObject& o, GameObject* parent) {
    Transform& t = o.transform_;
    if (t.parent_) {
        auto& sib = t.parent_->children_;
        sib.erase(std::find(sib.begin(), sib.end(), &t));
    } else {
        auto& list = o.is_template_ ? templates_ : roots_;
        auto it = std::find(list.begin(), list.end(), &o);
        if (it != list.end()) list.erase(it);
    }
    t.parent_ = parent ? &parent->transform_ : nullptr;
    if (parent) parent->transform_.children_.push_back(&t);
    else (o.is_template_ ? templates_ : roots_).push_back(&o);
    ++hierarchy_version_;
    objects_changed();
    // Destruction follows the hierarchy: moved under a dying object it dies
    // too; moved out from under one it still dies, but is no longer reached
    // through that parent, so it goes on the list itself.
    if (parent && parent->destroying_ && !o.destroying_) {
        mark_destroying(o);
    } else if (o.destroying_ && !(parent && parent->destroying_)) {
        destroy_objects_.push_back(Ref<GameObject>(&o));
    }
}

void Scene::refresh_activation(GameObject& o) {
    const Transform* p = o.transform_.parent_;
    bool active = !o.is_template_ && o.active_self_ && (!p || p->owner_->active_in_hierarchy_);
    if (active != o.active_in_hierarchy_) set_object_active_in_hierarchy(o, active);
}

void Scene::set_object_active_in_hierarchy(GameObject& o, bool active) {
    o.active_in_hierarchy_ = active;
    objects_changed();
    // Index loops: handlers may add components or children while we walk.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (active) {
            if (build_depth_ > 0) pending_wake_.push_back(Ref<Component>(&c));
            else wake(c);
        } else {
            if (c.live_) component_lost_live(c);
            sequences_.stop_all(c);  // sequences die for good with their object's activity
        }
        if (o.active_in_hierarchy_ != active) return;  // a handler flipped it back
    }
    for (size_t i = 0; i < o.transform_.children_.size(); ++i) refresh_activation(*o.transform_.children_[i]->owner_);
}

void Scene::component_attached(Component& c) {
    GameObject& o = *c.owner_;
    if (o.is_template_) return;  // templates never run
    if (o.destroying_) {
        c.destroying_ = true;  // freed with its object; never wakes
        return;
    }
    if (c.hooks_ & hook_fixed_update) fixed_list_.push_back(&c);
    if (c.hooks_ & hook_update) update_list_.push_back(&c);
    if (c.hooks_ & hook_late_update) late_list_.push_back(&c);
    if (!o.active_in_hierarchy_) return;
    if (build_depth_ > 0) pending_wake_.push_back(Ref<Component>(&c));
    else wake(c);
}

void Scene::wake(Component& c) {
    if (c.destroying_) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        c.awake();
    }
    if (!c.live_ && c.enabled_ && !c.destroying_ && c.owner_->active_in_hierarchy_) component_became_live(c);
}

void Scene::component_became_live(Component& c) {
    c.live_ = true;
    c.runnable_ = c.started_;
    if (!c.started_ && !c.start_queued_) {
        c.start_queued_ = true;
        pending_start_.push_back(Ref<Component>(&c));
    }
    c.on_enable();
}

void Scene::component_lost_live(Component& c) {
    c.live_ = false;
    c.runnable_ = false;
    c.on_disable();
}

void Scene::end_build() {
    if (--build_depth_ > 0) return;
    // Awake may build more (a copy made in awake): those gather in a fresh
    // pending list while this one is walked. The walked list's storage is
    // kept for the next build.
    std::vector<Ref<Component>> wake_list = std::move(spare_wake_);
    wake_list.clear();
    wake_list.swap(pending_wake_);
    for (const Ref<Component>& r : wake_list)
        if (Component* c = r.get())
            if (c->owner_->active_in_hierarchy_) wake(*c);
    wake_list.clear();
    if (wake_list.capacity() > spare_wake_.capacity()) spare_wake_ = std::move(wake_list);
}

void Scene::flush_starts() {
    for (size_t i = 0; i < pending_start_.size(); ++i) {
        Component* c = pending_start_[i].get();
        if (!c) continue;
        c->start_queued_ = false;
        if (!c->live_ || c->started_ || c->destroying_) continue;  // re-queued when it goes live again
        c->started_ = true;
        c->start();
        c->runnable_ = c->live_ && !c->destroying_;
    }
    pending_start_.clear();
}

// ---- copies -------------------------------------------------------------------

namespace {

struct FieldEntry {
    void* ptr;
    const FieldType* type;
    FieldRole role;
};

// Appends every field it is shown to one list (the copy's scratch list).
class FieldCollector final : public Reflector {
public:
    explicit FieldCollector(std::vector<FieldEntry>& out) : out_(out) {}
protected:
    void visit(const char*, void* value, const FieldType& type, FieldRole role) override {
        out_.push_back({value, &type, role});
    }
private:
    std::vector<FieldEntry>& out_;
};

using HandleMap = std::vector<std::pair<const Handled*, Handled*>>;

}  // namespace

// What one copy works in. The scene keeps it between copies, so a copy made
// in steady state reuses the lists of the last one instead of growing new ones.
struct Scene::CopyScratch {
    struct Item { const GameObject* src; size_t parent; };
    HandleMap map;                    // original object or component -> its copy
    std::vector<FieldEntry> fields;   // both sides' fields, nested records after them
    std::vector<Item> items;
    std::vector<GameObject*> made;
    bool busy = false;
};

namespace {

Handled* remap(const HandleMap& map, Handled* h) {
    if (!h) return nullptr;
    for (const auto& [from, to] : map)
        if (from == h) return to;
    return h;
}

using CopyScratch = Scene::CopyScratch;

void copy_value(const void* src, void* dst, const FieldType& t, CopyScratch& s);

// Copies the designer fields that `show_src` reflects onto those `show_dst`
// reflects, in declaration order. Both sides go to the end of the scratch
// list (entries are read by index: a nested record appends after them) and
// are taken off again at the end.
template <class ShowSrc, class ShowDst>
void copy_fields(ShowSrc show_src, ShowDst show_dst, CopyScratch& s) {
    std::vector<FieldEntry>& f = s.fields;
    const size_t a0 = f.size();
    FieldCollector collect(f);
    show_src(collect);
    const size_t b0 = f.size();
    show_dst(collect);
    const size_t b1 = f.size();
    for (size_t i = 0; a0 + i < b0 && b0 + i < b1; ++i) {
        const FieldEntry a = f[a0 + i], b = f[b0 + i];
        if (a.role == FieldRole::design) copy_value(a.ptr, b.ptr, *a.type, s);
    }
    f.resize(a0);
}

void copy_record(void* src, void* dst, const FieldType& t, CopyScratch& s) {
    copy_fields([&](Reflector& r) { t.reflect_record(src, r); }, [&](Reflector& r) { t.reflect_record(dst, r); }, s);
}

void copy_value(const void* src, void* dst, const FieldType& t, CopyScratch& s) {
    const HandleMap& map = s.map;
    switch (t.kind) {
        case FieldKind::boolean: *static_cast<bool*>(dst) = *static_cast<const bool*>(src); break;
        case FieldKind::int32: *static_cast<int32_t*>(dst) = *static_cast<const int32_t*>(src); break;
        case FieldKind::float32: *static_cast<float*>(dst) = *static_cast<const float*>(src); break;
        case FieldKind::string: *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src); break;
        case FieldKind::vector2: *static_cast<Vector2*>(dst) = *static_cast<const Vector2*>(src); break;
        case FieldKind::vector3: *static_cast<Vector3*>(dst) = *static_cast<const Vector3*>(src); break;
        case FieldKind::quaternion: *static_cast<Quaternion*>(dst) = *static_cast<const Quaternion*>(src); break;
        case FieldKind::object_ref:
        case FieldKind::component_ref: t.set_ref(dst, remap(map, t.get_ref(src))); break;
        case FieldKind::asset: *static_cast<AssetRef*>(dst) = *static_cast<const AssetRef*>(src); break;
        case FieldKind::binding: {
            auto& d = *static_cast<Binding*>(dst);
            d = *static_cast<const Binding*>(src);
            d.target = Ref<GameObject>(static_cast<GameObject*>(remap(map, d.target.get())));
            for (size_t i = 0; i < d.args.size(); ++i)
                if (OperationArg& a = d.args[i]; a.object) a.object = Ref<GameObject>(static_cast<GameObject*>(remap(map, a.object.get())));
            break;
        }
        case FieldKind::enumeration: t.set_enum(dst, t.get_enum(src)); break;
        case FieldKind::list: {
            const size_t n = t.list_size(src);
            t.list_resize(dst, n);
            for (size_t i = 0; i < n; ++i)
                copy_value(t.list_at(const_cast<void*>(src), i), t.list_at(dst, i), *t.element, s);
            break;
        }
        case FieldKind::record: copy_record(const_cast<void*>(src), dst, t, s); break;
    }
}

}  // namespace

GameObject& Scene::copy_hierarchy(const GameObject& src, GameObject* parent, int generation, CopyScratch& s) {
    // The whole original is listed before anything is made, so a copy placed
    // inside its own original is not copied again.
    auto& items = s.items;
    auto& made = s.made;
    auto& map = s.map;
    items.clear();
    items.push_back({&src, SIZE_MAX});
    for (size_t i = 0; i < items.size(); ++i)
        for (const Transform* child : items[i].src->transform_.children_) items.push_back({child->owner_, i});
    made.assign(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
        const GameObject& from = *items[i].src;
        GameObject* under = items[i].parent == SIZE_MAX ? parent : made[items[i].parent];
        GameObject& o = new_object(from.name_, under, false);
        made[i] = &o;
        o.components_.reserve(from.components_.size());
        o.transform_.children_.reserve(from.transform_.children_.size());
        o.tag_ = from.tag_;
        o.layer_ = from.layer_;
        o.active_self_ = from.active_self_;
        o.active_in_hierarchy_ = o.active_self_ && (!under || under->active_in_hierarchy_);
        o.transform_.local_position_ = from.transform_.local_position_;
        o.transform_.local_rotation_ = from.transform_.local_rotation_;
        o.transform_.local_scale_ = from.transform_.local_scale_;
        o.copy_generation_ = static_cast<uint16_t>(generation);
        map.emplace_back(&from, &o);
        for (const auto& c : from.components_) {
            if (c->farewelled_) continue;  // one destroyed this frame is still there to copy
            const ComponentType* type = ComponentRegistry::instance().find(c->type_name());
            if (!type) {
                Log::error(str("cannot copy component ", c->type_name(), " of ", from.path(), ": type not registered"));
                continue;
            }
            Component& copy = o.add_component(type->create(), *type->component_class);
            copy.enabled_ = c->enabled_;
            map.emplace_back(c.get(), &copy);
        }
    }
    return *made[0];
}

GameObject& Scene::instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                               GameObject* parent) {
    BuildScope build(*this);  // awake and on_enable see the copy where it was put
    GameObject& root = instantiate(original, parent);
    root.transform_.set_position_and_rotation(position, rotation);
    return root;
}

GameObject* Scene::instantiate_by(const Component& maker, const GameObject& original, const Vector3& position,
                                  const Quaternion& rotation) {
    const int generation = std::max<int>(maker.game_object().copy_generation_, original.copy_generation_) + 1;
    if (generation > k_max_copy_generation) {
        // Once for the scene: a chain stopped here stops in many places at once.
        said_.warn("copies of copies", maker.game_object(), ": ", maker.type_name(), ": makes no copy of ", original.path(),
                   ": it is itself a copy made by a copy, and copies made by copies make none (at most ",
                   k_max_copy_generation, " generations)");
        return nullptr;
    }
    BuildScope build(*this);  // awake and on_enable see the copy where it was put
    GameObject& root = instantiate(original, nullptr, generation);
    root.transform_.set_position_and_rotation(position, rotation);
    return &root;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent) {
    return instantiate(original, parent, original.copy_generation_);
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent, int generation) {
    BuildScope build(*this);
    // A copy made while another is being made (from a component's
    // constructor) gets lists of its own.
    std::unique_ptr<CopyScratch> own;
    if (!copy_scratch_) copy_scratch_ = std::make_unique<CopyScratch>();
    CopyScratch* s = copy_scratch_.get();
    if (s->busy) s = (own = std::make_unique<CopyScratch>()).get();
    s->busy = true;
    s->map.clear();
    s->fields.clear();
    GameObject& root = copy_hierarchy(original, parent, generation, *s);
    if (!parent) root.transform_.set_position_and_rotation(original.transform_.position(), original.transform_.rotation());
    // Fields are copied once every object and component of the copy exists,
    // so references inside the hierarchy can point at the copy.
    for (size_t i = 0; i < s->map.size(); ++i) {
        const auto [from, to] = s->map[i];
        auto* src = dynamic_cast<const Component*>(from);
        if (!src) continue;
        auto* dst = static_cast<Component*>(to);
        copy_fields([&](Reflector& r) { const_cast<Component*>(src)->reflect(r); }, [&](Reflector& r) { dst->reflect(r); }, *s);
    }
    s->busy = false;
    return root;
}

// ---- destruction ----------------------------------------------------------------

// No more per-frame hooks from now on; everything else about the objects
// and components stays as it is until the end of the frame.
void Scene::mark_destroying(GameObject& o) {
    o.destroying_ = true;
    for (auto& c : o.components_) {
        c->destroying_ = true;
        c->runnable_ = false;
    }
    for (Transform* child : o.transform_.children_) mark_destroying(*child->owner_);
}

void Scene::destroy(GameObject& o) {
    if (o.destroying_) return;
    mark_destroying(o);
    destroy_objects_.push_back(Ref<GameObject>(&o));
}

void Scene::destroy(Component& c) {
    if (c.destroying_) return;
    c.destroying_ = true;
    c.runnable_ = false;
    destroy_components_.push_back(Ref<Component>(&c));
}

// The end of a destruction: its sequences stop, then on_disable and
// on_destroy, once each, however many entries of the destroy lists reach the
// component (itself and its object). From here look-ups pass it over.
void Scene::farewell(Component& c) {
    if (c.farewelled_) return;
    c.farewelled_ = true;
    sequences_.stop_all(c);
    if (c.live_) {
        c.live_ = c.runnable_ = false;
        c.on_disable();
    }
    if (c.awoken_) c.on_destroy();
}

void Scene::farewell_tree(GameObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) farewell(*o.components_[i]);
    for (size_t i = 0; i < o.transform_.children_.size(); ++i) farewell_tree(*o.transform_.children_[i]->owner_);
}

void Scene::process_destructions() {
    for (int round = 0; round < 64 && (!destroy_objects_.empty() || !destroy_components_.empty()); ++round) {
        // The lists trade storage with the scene's spare ones, so a steady
        // stream of destructions keeps reusing the same two pairs.
        std::vector<Ref<GameObject>> objects = std::move(spare_destroy_objects_);
        std::vector<Ref<Component>> comps = std::move(spare_destroy_components_);
        objects.clear();
        comps.clear();
        objects.swap(destroy_objects_);
        comps.swap(destroy_components_);
        // Farewells first, while everything is still there to look at.
        for (auto& r : objects)
            if (GameObject* o = r.get()) farewell_tree(*o);
        for (auto& r : comps)
            if (Component* c = r.get()) farewell(*c);
        // Then take them off the lists and free them.
        std::vector<GameObject*> dead_objects = std::move(spare_dead_objects_);
        dead_objects.clear();
        for (auto& r : objects)
            if (GameObject* o = r.get()) dead_objects.push_back(o);
        std::vector<Component*> dead_comps = std::move(spare_dead_components_);
        dead_comps.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) dead_comps.push_back(c);
        auto gone = [](Component* c) { return c == nullptr || c->unlisted_; };
        std::function<void(GameObject&)> unlist_tree = [&](GameObject& o) {
            for (auto& c : o.components_) c->unlisted_ = true;
            for (Transform* ch : o.transform_.children_) unlist_tree(*ch->owner_);
        };
        for (GameObject* o : dead_objects) unlist_tree(*o);
        for (Component* c : dead_comps) c->unlisted_ = true;
        for (auto* list : {&fixed_list_, &update_list_, &late_list_})
            list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
        for (Component* c : dead_comps) {
            GameObject& o = *c->owner_;
            auto it = std::find_if(o.components_.begin(), o.components_.end(), [c](const auto& p) { return p.get() == c; });
            if (it != o.components_.end()) o.components_.erase(it);  // frees it
        }
        for (GameObject* o : dead_objects) {
            if (o->transform_.parent_ && o->transform_.parent_->owner_->destroying_) continue;  // freed with its parent
            Transform& t = o->transform_;
            if (t.parent_) {
                auto& sib = t.parent_->children_;
                sib.erase(std::find(sib.begin(), sib.end(), &t));
            } else {
                auto& list = o->is_template_ ? templates_ : roots_;
                auto it = std::find(list.begin(), list.end(), o);
                if (it != list.end()) list.erase(it);
            }
            t.parent_ = nullptr;
            free_object(o);
        }
        spare_destroy_objects_ = std::move(objects);
        spare_destroy_components_ = std::move(comps);
        spare_dead_objects_ = std::move(dead_objects);
        spare_dead_components_ = std::move(dead_comps);
    }
}

void Scene::free_object(GameObject* o) {
    objects_changed();
    for (Transform* ch : o->transform_.children_) {
        ch->parent_ = nullptr;
        free_object(ch->owner_);
    }
    o->transform_.children_.clear();
    for (auto& c : o->components_) sequences_.stop_all(*c);  // nothing resumes into freed memory
    o->components_.clear();
    const size_t i = o->owned_index_;
    if (i + 1 != owned_.size()) {
        std::swap(owned_[i], owned_.back());
        owned_[i]->owned_index_ = i;
    }
    owned_.pop_back();  // frees it
    --object_count_;
}

// ---- look-ups -----------------------------------------------------------------

void Scene::for_each_object(const std::function<void(GameObject&)>& fn, bool include_templates) const {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        fn(o);
        for (size_t i = 0; i < o.transform_.children_.size(); ++i) walk(*o.transform_.children_[i]->owner_);
    };
    for (size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i]);
    if (include_templates)
        for (size_t i = 0; i < templates_.size(); ++i) walk(*templates_[i]);
}

const Scene::FoundEntry* Scene::cached_find(int kind, std::string_view key) const {
    if (found_version_ != find_version_) {
        found_.clear();  // keeps its storage
        found_version_ = find_version_;
        return nullptr;
    }
    for (const FoundEntry& e : found_)
        if (e.kind == kind && e.key == key) return &e;
    return nullptr;
}

const Scene::FoundEntry& Scene::remember_find(int kind, std::string_view key, std::vector<GameObject*> found) const {
    constexpr size_t k_most_entries = 64;  // a scene that asks for more names between changes searches again
    if (found_.size() >= k_most_entries) found_.clear();
    found_.push_back({kind, std::string(key), std::move(found)});
    return found_.back();
}

GameObject* Scene::find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) {
        GameObject* o = find_by_path(name.front() == '/' ? name : std::string("/") + std::string(name));
        return o && o->active_in_hierarchy() ? o : nullptr;
    }
    if (const FoundEntry* e = cached_find(0, name)) return e->found.empty() ? nullptr : e->found.front();
    GameObject* found = nullptr;
    for_each_object([&](GameObject& o) {
        if (!found && o.active_in_hierarchy_ && o.name_ == name) found = &o;
    });
    remember_find(0, name, found ? std::vector<GameObject*>{found} : std::vector<GameObject*>{});
    return found;
}

GameObject* Scene::find_with_tag(std::string_view tag) const {
    if (const FoundEntry* e = cached_find(1, tag)) return e->found.empty() ? nullptr : e->found.front();
    GameObject* found = nullptr;
    for_each_object([&](GameObject& o) {
        if (!found && o.active_in_hierarchy_ && o.tag_ == tag) found = &o;
    });
    remember_find(1, tag, found ? std::vector<GameObject*>{found} : std::vector<GameObject*>{});
    return found;
}

std::vector<GameObject*> Scene::find_objects_with_tag(std::string_view tag) const {
    if (const FoundEntry* e = cached_find(2, tag)) return e->found;
    std::vector<GameObject*> out;
    for_each_object([&](GameObject& o) {
        if (o.active_in_hierarchy_ && o.tag_ == tag) out.push_back(&o);
    });
    return remember_find(2, tag, std::move(out)).found;
}

GameObject* Scene::find_template(std::string_view name) const {
    for (GameObject* t : templates_)
        if (t->name_ == name) return t;
    return nullptr;
}

GameObject* Scene::find_by_path(std::string_view path) const {
    const std::vector<GameObject*>* list = nullptr;
    if (!path.empty() && path.front() == '/') list = &roots_;
    else if (!path.empty() && path.front() == '#') list = &templates_;
    else return nullptr;
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (GameObject* r : *list) {
        if (r->name_ != first) continue;
        if (rest.empty()) return r;
        if (Transform* t = r->transform_.find(rest)) return &t->game_object();
    }
    return nullptr;
}

// ---- services and the frame -----------------------------------------------------

void Scene::add_service(uint32_t index, std::unique_ptr<SceneService> s, SceneSystem* sys) {
    if (service_slots_.size() <= index) service_slots_.resize(index + 1, nullptr);
    service_slots_[index] = s.get();
    services_.push_back(std::move(s));
    if (!sys) return;
    // The frame walks systems_ by index; a system made during a frame joins
    // at the start of the next one so that no hook runs twice or is skipped.
    pending_systems_.push_back(sys);
    if (!in_frame_) merge_pending_systems();
}

void Scene::merge_pending_systems() {
    if (pending_systems_.empty()) return;
    systems_.insert(systems_.end(), pending_systems_.begin(), pending_systems_.end());
    pending_systems_.clear();
    std::stable_sort(systems_.begin(), systems_.end(), [](SceneSystem* a, SceneSystem* b) { return a->order() < b->order(); });
}

template <class Fn>
void Scene::run_list(std::vector<Component*>& list, Fn fn) {
    const size_t n = list.size();  // components added during the pass wait for the next one
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->runnable_) fn(*c);
    }
}

void Scene::frame(float unscaled_seconds) {
    merge_pending_systems();
    in_frame_ = true;
    clock_.begin_frame(unscaled_seconds);
    sequences_.set_clock(clock_.time(), clock_.frame_count());
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->begin_frame(*this);

    // Physics steps that fall due from scaled time. The step length is read
    // anew each step, so a handler that changes it takes effect at once.
    physics_accumulator_ += clock_.delta();
    steps_last_frame_ = 0;
    while (physics_accumulator_ + 1e-7 >= clock_.fixed_delta() && clock_.fixed_delta() > 0) {
        if (steps_last_frame_ >= max_steps_per_frame_) {
            physics_accumulator_ = 0;  // too far behind: drop the rest
            break;
        }
        const float step = clock_.fixed_delta();
        physics_accumulator_ -= step;
        ++steps_last_frame_;
        clock_.set_in_fixed_step(true);
        flush_starts();
        run_list(fixed_list_, [](Component& c) { c.fixed_update(); });
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->physics_step(*this, step);
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->after_physics_step(*this);
        clock_.set_in_fixed_step(false);
    }

    flush_starts();
    run_list(update_list_, [](Component& c) { c.update(); });
    sequences_.resume_due();
    flush_starts();
    run_list(late_list_, [](Component& c) { c.late_update(); });
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->render(*this);
    sequences_.resume_end_of_frame();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->end_frame(*this);
    process_destructions();
    in_frame_ = false;
}

}  // namespace warren
