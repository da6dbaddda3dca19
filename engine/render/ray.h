#pragma once
// A ray: an origin and a unit direction, in world space.

#include "engine/core/math.h"

namespace warren {

struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};
    Vector3 get_point(float distance) const { return origin + direction * distance; }
};

}  // namespace warren
