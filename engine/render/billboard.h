#pragma once
// Billboards: camera-facing quads, the particles of fire, smoke, sparks and
// blood. A particle system keeps its particles in a plain array and hands the
// whole array to the renderer each frame, in late_update or earlier:
//
//   render.draw_billboards(*material, particles.data(), particles.size());
//
// The renderer copies them at once, so the array may change right after the
// call; the material must live until the frame has been drawn (keep it in
// the component). Every billboard of one material in a frame is one
// instanced draw call; with an alpha-blended material they are drawn far to
// near, additive ones in any order.

#include "engine/core/math.h"
#include "engine/render/color.h"

namespace warren {

struct Billboard {
    Vector3 position;         // world centre, metres
    Vector2 size{0.1f, 0.1f}; // width and height, metres
    float rotation = 0;       // degrees about the view axis
    Color color = Color::white();  // multiplies the material's colour and texture
    // Zero: the quad faces the camera. Otherwise its height runs along this
    // world direction (a spark's streak along its velocity) while it still
    // turns to face the camera about it.
    Vector3 axis;
};

}  // namespace warren
