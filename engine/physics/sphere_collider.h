#pragma once
// A sphere: centre and radius; the radius scales with the largest axis of
// the object's scale.

#include "engine/physics/collider.h"

namespace warren {

class SphereCollider : public Collider {
    WARREN_COMPONENT(SphereCollider)
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& c);
    float radius() const { return radius_; }
    void set_radius(float r);  // metres, >= 0

    void reflect(Reflector& r) override;

protected:
    std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) override;
    Vector3 local_center() const override { return center_; }
    float volume(const Vector3& scale) const override;
    Vector3 closest_local(const Vector3& p, const Vector3& scale) const override;
    void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const override;

private:
    float scaled_radius(const Vector3& scale) const;
    Vector3 center_;
    float radius_ = 0.5f;
};

}  // namespace warren
