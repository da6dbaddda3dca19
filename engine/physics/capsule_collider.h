#pragma once
// A capsule: centre, radius and total height (end to end, caps included)
// along one local axis (direction 0 = x, 1 = y, 2 = z).

#include "engine/physics/collider.h"

namespace warren {

class CapsuleCollider : public Collider {
    WARREN_COMPONENT(CapsuleCollider)
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& c);
    float radius() const { return radius_; }
    void set_radius(float r);   // metres, >= 0
    float height() const { return height_; }
    void set_height(float h);   // metres, >= 0; below 2 × radius it is a sphere
    int32_t direction() const { return direction_; }
    // 0 is x, 1 y and 2 z.
    static constexpr FieldRule k_direction_rule =
        FieldRule{}.must_be_at_least(0).must_be_at_most(2).if_refused("it stays out of the world");
    void set_direction(int32_t axis);  // 0, 1 or 2

    void reflect(Reflector& r) override;

protected:
    std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) override;
    Vector3 local_center() const override { return center_; }
    float volume(const Vector3& scale) const override;
    Vector3 closest_local(const Vector3& p, const Vector3& scale) const override;
    void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const override;

private:
    // Radius and half length of the straight part at this scale.
    void scaled(const Vector3& scale, float& radius, float& half_segment) const;
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int32_t direction_ = 1;
};

}  // namespace warren
