#pragma once
// A decal: a textured square laid on a surface (a blood splat, a bullet
// hole, a scorch mark). It lies in its object's XY plane, centred on the
// object, `size` metres on a side (the object's scale stretches it), and
// shows its face along the object's forward axis (+Z). An object placed at a
// hit point with the rotation Quaternion::look_rotation(hit normal) lays it
// flat on the surface that was hit.
//
// The renderer draws decals after the opaque surfaces, a depth offset in
// front of the surface they lie on so the two never fight, alpha-blended
// (an additive material stays additive), casting no shadow but taking the
// sun's and the lamps that reach it. The decals of one material (and one set
// of lamps, as for meshes) are one instanced draw, however many there are;
// overlapping decals of one material blend in the order they were enabled.

#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class Mesh;

class Decal : public Component {
    WARREN_COMPONENT(Decal)
public:
    Asset<Material> material;  // its texture's alpha shapes the splat; none: the default grey
    float size = 0.5f;         // metres on a side, above 0

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;

    // The square every decal draws, scaled by its size: 1 m on a side in the
    // XY plane, centred, facing +Z, texture u running to the left seen from
    // the front (so the picture reads the right way round), v up.
    static const Mesh& quad();
};

}  // namespace warren
