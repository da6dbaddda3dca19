#pragma once
// An object that walks the navigation mesh. Set a destination (every frame
// if it moves: the path is mended, not searched anew each time) and the
// scene's Navigation moves the object over the surface, turning it to face
// the way it goes. It needs no physics body. Disabling or destroying the
// component stops the agent where it is; moving the object by hand puts the
// agent there.

#include <cstdint>
#include <vector>

#include "engine/nav/nav_crowd.h"
#include "engine/scene/component.h"

namespace warren {

class Navigation;

class NavMeshAgent : public Component {
    WARREN_COMPONENT(NavMeshAgent)
public:
    static constexpr bool unique_per_object = true;  // two agents would steer one transform two ways
    // Designer fields (see NavAgentParams for units); changes apply on the next frame.
    float speed = NavAgentParams{}.speed;
    float angular_speed = NavAgentParams{}.angular_speed;
    float acceleration = NavAgentParams{}.acceleration;
    float stopping_distance = NavAgentParams{}.stopping_distance;
    bool auto_braking = NavAgentParams{}.auto_braking;
    float radius = NavAgentParams{}.radius;
    float height = NavAgentParams{}.height;
    int32_t avoidance_priority = NavAgentParams{}.avoidance_priority;  // 0..99, lower is more important
    bool update_rotation = true;

    // False, with a message naming the object, for a point that is not finite.
    bool set_destination(const Vector3& destination);
    void reset_path();
    // Moves the agent and its object at once, keeping the destination.
    bool warp(const Vector3& position);

    const Vector3& destination() const { return destination_; }
    bool has_path() const;
    bool path_pending() const;
    NavPathStatus path_status() const;
    // Metres left along the path (infinity while the first path is pending, 0 without one).
    float remaining_distance() const;
    Vector3 velocity() const;
    void path_corners(std::vector<Vector3>& out) const;
    // The crowd's agent, while the component is enabled and on a scene with navigation.
    NavAgentId agent() const { return id_; }

    void reflect(Reflector& r) override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    friend class Navigation;
    NavAgentParams params() const;
    void set_destination_to(GameObject* target);
    const NavCrowd* crowd() const;

    NavAgentId id_;
    Navigation* nav_ = nullptr;
    Vector3 destination_;
    bool has_destination_ = false;
    Vector3 placed_at_;  // where the navigation last put the object
    // Mirrors of the agent for state dumps, filled in when reflected (the
    // remaining distance straightens the whole path: not worth doing every frame).
    bool dump_has_path_ = false;
    float dump_remaining_ = 0;
    Vector3 dump_velocity_;
};

}  // namespace warren
