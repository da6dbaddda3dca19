/*
 * Holds an unscaled centre and size and overrides the shape queries of Collider, which pass the
 * scale in on each call. Changes go through the checked setters, while reflect() reaches the
 * fields directly.
 */
#pragma once
// A box: centre and full size along the object's local axes.

#include "engine/physics/collider.h"

namespace warren {

class BoxCollider : public Collider {
    WARREN_COMPONENT(BoxCollider)
public:
    const Vector3& center() const { return center_; }
    void set_center(const Vector3& c);
    const Vector3& size() const { return size_; }
    // Each side >= 0 (metres).
    void set_size(const Vector3& s);

    void reflect(Reflector& r) override;

protected:
    // Null when the stored size or centre is unusable.
    std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) override;
    Vector3 local_center() const override { return center_; }
    float volume(const Vector3& scale) const override;
    Vector3 closest_local(const Vector3& p, const Vector3& scale) const override;
    void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const override;

private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

}  // namespace warren
