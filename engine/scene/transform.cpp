#include "engine/scene/transform.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {
// Divides component by component, giving 0 where the divisor is below 1e-12 in size. A parent
// flattened to scale (1, 0, 1) therefore yields y = 0 instead of an infinity that the setters
// would refuse.
Vector3 safe_div(const Vector3& a, const Vector3& s) {
    auto d = [](float v, float by) { return std::fabs(by) < 1e-12f ? 0.0f : v / by; };
    return {d(a.x, s.x), d(a.y, s.y), d(a.z, s.z)};
}
// Returns true when the caller must give up, so a refused value leaves the old pose, version and
// watchers untouched.
bool refuse(const char* what, bool finite, const GameObject& o) {
    if (finite) return false;
    Log::error(str("non-finite ", what, " refused on ", o.path()));
    return true;
}
}  // namespace

void Transform::set_local_position(const Vector3& p) {
    if (refuse("position", p.is_finite(), *owner_)) return;
    local_position_ = p;
    moved();
}
void Transform::set_local_rotation(const Quaternion& q) {
    if (refuse("rotation", q.is_finite(), *owner_)) return;
    local_rotation_ = q.normalized();
    moved();
}
void Transform::set_local_pose(const Vector3& p, const Quaternion& q) {
    const bool position_ok = !refuse("position", p.is_finite(), *owner_);
    const bool rotation_ok = !refuse("rotation", q.is_finite(), *owner_);
    if (!position_ok && !rotation_ok) return;
    if (position_ok) local_position_ = p;
    if (rotation_ok) local_rotation_ = q.normalized();
    moved();
}
void Transform::set_local_scale(const Vector3& s) {
    if (refuse("scale", s.is_finite(), *owner_)) return;
    local_scale_ = s;
    moved();
}

TransformWatcher::~TransformWatcher() {
    if (watching_) watching_->unwatch(*this);
}

Transform::~Transform() {
    // Watchers may outlive the transform. Clearing their links stops their destructors from
    // calling unwatch on a dead object.
    for (TransformWatcher* w = watchers_; w;) {
        TransformWatcher* next = w->next_;
        w->watching_ = nullptr;
        w->next_ = nullptr;
        w = next;
    }
}

void Transform::watch(TransformWatcher& w) {
    if (w.watching_ == this) return;
    // A watcher has a single next_ link, so it must leave its old list before joining another.
    if (w.watching_) w.watching_->unwatch(w);
    w.watching_ = this;
    w.next_ = watchers_;
    watchers_ = &w;
}

void Transform::unwatch(TransformWatcher& w) {
    if (w.watching_ != this) return;
    // Walks the links rather than the nodes, so removing the first watcher rewrites watchers_ with
    // the same assignment as any other.
    for (TransformWatcher** link = &watchers_; *link; link = &(*link)->next_)
        if (*link == &w) {
            *link = w.next_;
            break;
        }
    w.watching_ = nullptr;
    w.next_ = nullptr;
}

void Transform::moved() {
    // version_ counts every change, while world_version_ goes up only when a fresh pose turns
    // stale. Three moves with no read between them add 3 to version_ and at most 1 to
    // world_version_.
    ++version_;
    invalidate_world();
}

void Transform::invalidate_world() {
    if (world_dirty_) return;
    world_dirty_ = true;
    ++world_version_;
    // The next link is read after the call returns, so a watcher must stay linked while it is
    // being told.
    for (TransformWatcher* w = watchers_; w; w = w->next_) w->world_pose_changed(*this);
    for (Transform* c : children_) c->invalidate_world();
}

void Transform::compute_world() const {
    if (parent_) {
        // The parent comes first because its cached rotation and scale are used below. This also
        // keeps the rule that a fresh transform has only fresh ancestors, which lets
        // invalidate_world stop at a stale one.
        parent_->refresh_world();
        world_position_ = parent_->transform_point(local_position_);
        world_rotation_ = (parent_->world_rotation_ * local_rotation_).normalized();
        world_scale_ = Vector3::scale(parent_->world_scale_, local_scale_);
    } else {
        world_position_ = local_position_;
        world_rotation_ = local_rotation_;
        world_scale_ = local_scale_;
    }
    world_dirty_ = false;
}

void Transform::set_position(const Vector3& p) {
    // The local position depends on the parent's pose only, so set_position and set_rotation don't
    // disturb each other.
    set_local_position(parent_ ? parent_->inverse_transform_point(p) : p);
}
void Transform::set_rotation(const Quaternion& q) {
    set_local_rotation(parent_ ? parent_->rotation().inverse() * q : q);
}
void Transform::set_position_and_rotation(const Vector3& p, const Quaternion& q) {
    set_position(p);
    set_rotation(q);
}

Vector3 Transform::transform_point(const Vector3& p) const {
    // Scale, then rotation, then translation. With scale 2, position (1, 0, 0) and no rotation,
    // the point (3, 0, 0) becomes (7, 0, 0) in the parent's space.
    Vector3 local = local_position_ + local_rotation_ * Vector3::scale(local_scale_, p);
    return parent_ ? parent_->transform_point(local) : local;
}
Vector3 Transform::inverse_transform_point(const Vector3& p) const {
    // Undoes the steps in reverse, outermost ancestor first: 7 less the position 1 is 6, divided
    // by scale 2 is 3 again. An axis with zero scale can't be recovered and comes back as 0.
    Vector3 in_parent = parent_ ? parent_->inverse_transform_point(p) : p;
    return safe_div(local_rotation_.inverse() * (in_parent - local_position_), local_scale_);
}
Vector3 Transform::transform_vector(const Vector3& v) const {
    Vector3 local = local_rotation_ * Vector3::scale(local_scale_, v);
    return parent_ ? parent_->transform_vector(local) : local;
}
Vector3 Transform::inverse_transform_vector(const Vector3& v) const {
    Vector3 in_parent = parent_ ? parent_->inverse_transform_vector(v) : v;
    return safe_div(local_rotation_.inverse() * in_parent, local_scale_);
}

void Transform::rotate(const Vector3& euler, Space space) {
    Quaternion q = Quaternion::euler(euler);
    // Multiplying on the right turns about the object's own axes; on the left, about the world's.
    if (space == Space::self) set_local_rotation(local_rotation_ * q);
    else set_rotation(q * rotation());
}
void Transform::rotate(const Vector3& axis, float degrees, Space space) {
    Quaternion q = Quaternion::angle_axis(degrees, axis);
    if (space == Space::self) set_local_rotation(local_rotation_ * q);
    else set_rotation(q * rotation());
}
void Transform::translate(const Vector3& offset, Space space) {
    set_position(position() + (space == Space::self ? transform_direction(offset) : offset));
}
void Transform::rotate_around(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quaternion::angle_axis(degrees, axis);
    // Swings the offset from the point: an object at (2, 0, 0) turned 180 degrees about the up
    // axis through the origin lands at (-2, 0, 0).
    set_position(point + q * (position() - point));
    set_rotation(q * rotation());
}
void Transform::look_at(const Vector3& target, const Vector3& up) {
    Vector3 d = target - position();
    // A target closer than 1e-6 units gives no usable direction, so the rotation stays as it is.
    if (d.sqr_magnitude() < 1e-12f) return;
    set_rotation(Quaternion::look_rotation(d, up));
}

bool Transform::is_child_of(const Transform& other) const {
    // Starts at this transform itself, so a transform counts as its own child; set_parent relies
    // on that to refuse parenting to itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

size_t Transform::sibling_index() const {
    // Root objects have no parent list to search, so the scene supplies their index.
    if (!parent_) return owner_->scene().root_index(*owner_);
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<size_t>(it - parent_->children_.begin());
}

Transform* Transform::find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty() && t) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/Arm//Hand" finds the same as "Arm/Hand", and an empty path
        // returns this transform.
        if (part.empty()) continue;
        const Transform* found = nullptr;
        // The first child with the name is taken without going back: if two are called "Arm" and
        // only the second has "Hand", "Arm/Hand" gives nullptr.
        for (Transform* c : t->children_)
            if (c->owner_->name() == part) { found = c; break; }
        t = found;
    }
    return const_cast<Transform*>(t);
}

bool Transform::set_parent(Transform* parent, bool keep_world) {
    if (parent == parent_) return true;
    if (parent && parent->is_child_of(*this)) {
        Log::error(str("cannot parent ", owner_->path(), " under its own descendant ", parent->owner_->path()));
        return false;
    }
    if (parent && &parent->owner_->scene() != &owner_->scene()) {
        Log::error(str("cannot parent ", owner_->path(), " under an object of another scene"));
        return false;
    }
    // The world pose has to be read before the link changes, since afterwards the chain leads
    // through the new parent.
    const Vector3 wp = position();
    const Quaternion wr = rotation();
    const Vector3 ws = lossy_scale();
    Scene& scene = owner_->scene();
    scene.link(*owner_, parent ? &parent->game_object() : nullptr);
    if (keep_world) {
        // From here parent_ is the new parent. World x = 5 under an unrotated, unscaled parent at
        // x = 2 becomes local x = 3. Without keep_world the local values stay and the object moves
        // with its new parent.
        local_position_ = parent_ ? parent_->inverse_transform_point(wp) : wp;
        local_rotation_ = parent_ ? (parent_->rotation().inverse() * wr).normalized() : wr;
        local_scale_ = parent_ ? safe_div(ws, parent_->lossy_scale()) : ws;
    }
    moved();
    // Handlers woken by the move (on_enable) see the pose it ends in.
    scene.refresh_activation(*owner_);
    return true;
}

}  // namespace warren
