#pragma once
// CharacterController: an upright capsule moved by collide-and-slide sweeps,
// not by the solver. move(motion) slides along what it touches, climbs steps
// up to step_offset and slopes up to slope_limit; simple_move(velocity)
// moves horizontally at that velocity for one step and adds its own gravity.
// Rigid bodies collide with the capsule as with a moving wall; rays hit it.
//
// The transform is the truth: game code may move the object directly (a jump
// that lifts it), and the next move starts from there. A capsule that starts
// inside geometry is pushed out before it moves.

#include <cstdint>

#include "engine/physics/collider.h"

namespace warren {

class CharacterController : public Collider {
    WARREN_COMPONENT(CharacterController)
public:
    static constexpr bool unique_per_object = true;  // one capsule moves the object
    CharacterController();
    ~CharacterController() override;

    // ---- shape and tuning (designer fields) ------------------------------------
    // What each takes, from a level and from its setter alike.
    static constexpr FieldRule k_size_rule = FieldRule{}.must_exceed(0).must_be_at_most(k_max_collider_size).unit("m");
    static constexpr FieldRule k_slope_limit_rule = FieldRule{}.must_be_at_least(0).must_be_at_most(180).unit("degrees");
    static constexpr FieldRule k_distance_rule = FieldRule{}.must_be_at_least(0).unit("m");
    float height() const { return height_; }        // metres, end to end (default 2)
    void set_height(float h);
    float radius() const { return radius_; }        // metres (default 0.5)
    void set_radius(float r);
    const Vector3& center() const { return center_; }  // local offset of the capsule's centre
    void set_center(const Vector3& c);
    float slope_limit() const { return slope_limit_; }  // degrees; steeper ground is a wall (default 45)
    void set_slope_limit(float degrees);
    float step_offset() const { return step_offset_; }  // metres it climbs without jumping (default 0.3)
    void set_step_offset(float metres);
    float skin_width() const { return skin_width_; }    // metres kept from what it touches (default 0.02)
    void set_skin_width(float metres);
    float min_move_distance() const { return min_move_distance_; }  // moves shorter than this are skipped
    void set_min_move_distance(float metres);

    // ---- moving -----------------------------------------------------------------
    // Moves by `motion` metres (world space), sliding along what it hits.
    // Returns which sides touched something (CollisionFlags bits).
    uint8_t move(const Vector3& motion);
    // Moves at `velocity` m/s horizontally for one step (the y part is
    // ignored) and falls under the world's gravity; the fall speed builds up
    // while airborne and resets on landing. Returns the CollisionFlags bits.
    uint8_t simple_move(const Vector3& velocity);
    // Puts the object at `position` (world space) at once, with no fall
    // speed or velocity and not grounded; the next move starts there.
    void teleport(const Vector3& position);

    // Touching ground (a surface within slope_limit) after the last move.
    bool is_grounded() const { return grounded_; }
    uint8_t collision_flags() const { return flags_; }
    // Velocity of the last move, m/s (distance moved / step length).
    Vector3 velocity() const { return velocity_; }
    // World position of the capsule's centre.
    Vector3 capsule_center() const;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;

protected:
    std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) override;
    Vector3 local_center() const override { return center_; }
    float volume(const Vector3& scale) const override;
    Vector3 closest_local(const Vector3& p, const Vector3& scale) const override;
    void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const override;
    bool may_join_body() const override { return false; }
    bool stays_upright() const override { return true; }

private:
    struct Mover;
    float height_ = 2.0f;
    float radius_ = 0.5f;
    Vector3 center_;
    float slope_limit_ = 45.0f;
    float step_offset_ = 0.3f;
    float skin_width_ = 0.02f;
    float min_move_distance_ = 0.0f;

    uint8_t flags_ = 0;
    bool grounded_ = false;  // flags_ has collided_below; a state field, so dumps show it
    Vector3 velocity_;
    float fall_speed_ = 0;  // m/s, downward positive, of simple_move's gravity
    // Where the last move left the object: a move that starts there while
    // grounded keeps to the ground over small drops (stairs, slopes down);
    // one that starts elsewhere (game code lifted it) does not.
    Vector3 last_position_;
    bool last_valid_ = false;
};

}  // namespace warren
