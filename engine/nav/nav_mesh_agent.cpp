/*
 * Connects a scene object to its agent in the crowd. The component keeps the designer fields and
 * the destination itself, and passes calls on while both nav_ and id_ are set. Enabling attaches
 * it to the scene's Navigation, which gives it an id in a later begin_frame; disabling or
 * destroying detaches it. Because the destination lives here, it can be set before the agent
 * exists and is handed over when it joins.
 */
#include "engine/nav/nav_mesh_agent.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

NavAgentParams NavMeshAgent::params() const {
    NavAgentParams p;
    p.radius = radius;
    p.height = height;
    p.speed = speed;
    p.acceleration = acceleration;
    p.angular_speed = angular_speed;
    p.stopping_distance = stopping_distance;
    p.avoidance_priority = avoidance_priority;
    p.auto_braking = auto_braking;
    return p;
}

// Null between attach and the begin_frame that assigns the id, as well as when detached, so the
// readers below need only this one test.
const NavCrowd* NavMeshAgent::crowd() const { return nav_ && id_ ? &nav_->crowd() : nullptr; }

bool NavMeshAgent::set_destination(const Vector3& d) {
    if (!d.is_finite()) {
        Log::error(str("NavMeshAgent on ", game_object().path(), ": destination ", d, " is not a finite point; ignored"));
        return false;
    }
    destination_ = d;
    // Recorded even without an agent: Navigation::add_to_crowd reads both members when the
    // component joins.
    has_destination_ = true;
    if (nav_ && id_) nav_->crowd().set_destination(id_, d);
    return true;
}

void NavMeshAgent::set_destination_to(GameObject* target) {
    if (!target) {
        Log::error(str("NavMeshAgent on ", game_object().path(), ": set_destination_to got no object; ignored"));
        return;
    }
    set_destination(target->transform().position());
}

void NavMeshAgent::reset_path() {
    has_destination_ = false;
    if (nav_ && id_) nav_->crowd().reset_path(id_);
}

bool NavMeshAgent::warp(const Vector3& p) {
    if (!p.is_finite()) {
        Log::error(str("NavMeshAgent on ", game_object().path(), ": warp to ", p, " is not a finite point; ignored"));
        return false;
    }
    Vector3 at = p;
    if (nav_ && id_) {
        nav_->crowd().warp(id_, p);
        // The crowd may have moved the point onto the mesh, so the object goes where the agent
        // ended up, not to p.
        at = nav_->crowd().position(id_);
    }
    transform().set_position(at);
    // Updating placed_at_ keeps the next begin_frame from taking this move for one made by hand
    // and warping again.
    placed_at_ = transform().position();
    return true;
}

bool NavMeshAgent::has_path() const { return crowd() && crowd()->has_path(id_); }
bool NavMeshAgent::path_pending() const {
    // Waiting to join the crowd counts as pending too.
    return has_destination_ && (crowd() ? crowd()->path_pending(id_) : nav_ != nullptr);
}
NavPathStatus NavMeshAgent::path_status() const { return crowd() ? crowd()->path_status(id_) : NavPathStatus::none; }
float NavMeshAgent::remaining_distance() const {
    if (crowd()) return crowd()->remaining_distance(id_);
    // Attached but not yet in the crowd, a destination counts as a path still to be searched,
    // matching path_pending; detached, the answer is 0.
    return has_destination_ && nav_ ? std::numeric_limits<float>::infinity() : 0.0f;
}
Vector3 NavMeshAgent::velocity() const { return crowd() ? crowd()->velocity(id_) : Vector3::zero(); }
void NavMeshAgent::path_corners(std::vector<Vector3>& out) const {
    // Cleared first, so that without an agent the caller gets an empty list and not its old
    // contents.
    out.clear();
    if (crowd()) crowd()->path_corners(id_, out);
}

void NavMeshAgent::reflect(Reflector& r) {
    // The mirrors are filled before the r.state calls below, which take members and not the
    // results of getters.
    dump_has_path_ = has_path();
    const float left = remaining_distance();
    dump_remaining_ = std::isfinite(left) ? left : -1.0f;  // -1 while the first path is pending
    dump_velocity_ = velocity();
    r.field("speed", speed).range(0, 1000).unit("m/s");
    r.field("angular_speed", angular_speed).range(0.01, 1e5).unit("degrees/s");
    r.field("acceleration", acceleration).range(0.01, 1e5).unit("m/s2");
    r.field("stopping_distance", stopping_distance).range(0, 1e5).unit("m");
    r.field("auto_braking", auto_braking);
    r.field("radius", radius).range(0.01, 100).unit("m");
    r.field("height", height).range(0.01, 100).unit("m");
    r.field("avoidance_priority", avoidance_priority).range(0, 99);
    r.field("update_rotation", update_rotation);
    r.state("destination", destination_);
    r.state("has_destination", has_destination_);
    r.state("has_path", dump_has_path_);
    r.state("remaining_distance", dump_remaining_);
    r.state("velocity", dump_velocity_);
    r.operation("reset_path", this, &NavMeshAgent::reset_path);
    r.operation("set_destination_to", this, &NavMeshAgent::set_destination_to);
}

void NavMeshAgent::on_enable() { Navigation::of(scene()).attach(*this); }

void NavMeshAgent::on_disable() {
    // nav_ is null once detached, so a disable followed by a destroy detaches once.
    if (nav_) nav_->detach(*this);
}

void NavMeshAgent::on_destroy() {
    if (nav_) nav_->detach(*this);
}

}  // namespace warren
