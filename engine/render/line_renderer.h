#pragma once
// A line through a list of points, drawn as a strip that turns to face the
// camera. The width runs from start_width at the first point to end_width at
// the last, and so does the colour, by distance along the line. Points are in
// world space, or in the object's own space with use_world_space false.
//
//   line.set_position_count(2);
//   line.set_position(0, muzzle);
//   line.set_position(1, hit_point);

#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class LineRenderer : public Component {
    WARREN_COMPONENT(LineRenderer)
public:
    std::vector<Vector3> positions;
    bool use_world_space = true;
    bool loop = false;          // joins the last point back to the first
    float start_width = 0.1f;   // metres
    float end_width = 0.1f;
    Vector3 start_color{1, 1, 1};  // sRGB
    Vector3 end_color{1, 1, 1};
    float start_alpha = 1;
    float end_alpha = 1;
    Asset<Material> material;   // none: unlit and alpha blended

    void reflect(Reflector& r) override;
    void on_enable() override;
    void on_disable() override;

    int position_count() const { return static_cast<int>(positions.size()); }
    // Grows with copies of the last point (or the origin), or shrinks.
    void set_position_count(int n);
    // Out-of-range indices are ignored (with a message).
    void set_position(int index, const Vector3& p);
    Vector3 get_position(int index) const;
    void set_positions(std::vector<Vector3> points) { positions = std::move(points); }
    // The points in world space.
    void world_positions(std::vector<Vector3>& out) const;
};

}  // namespace warren
