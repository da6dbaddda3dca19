#pragma once
// ScreenAnchor: keeps its object at a fixed place on the screen of the main
// camera, whatever the screen's shape: a health read-out in the bottom-left
// corner stays in that corner on a wide desktop window and on a phone held
// upright.
//
// Each frame, in late_update, the object is placed at the viewport point
// (anchor.x, anchor.y) (0..1 from the bottom-left corner, like Camera's
// viewport points), anchor.z metres in front of the camera, then moved by
// `offset` metres along the camera's right, up and forward axes (a margin
// in from the corner), and turned to face the way the camera looks. The
// offset is taken at the object's scale, like what the object shows: a
// read-out shrunk as a scope narrows the view keeps its margin on the screen.
//
// Put it on an object below the camera: the place relative to the camera
// is then the same whichever component turns the camera first in the frame.
// Elsewhere it follows a camera that turns late in the frame one frame late.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace warren {

class Camera;

class ScreenAnchor : public Component {
    WARREN_COMPONENT(ScreenAnchor)
public:
    Vector3 anchor{0.5f, 0.5f, 1.0f};  // viewport x, y (0..1); z: metres in front of the camera
    Vector3 offset;                    // metres along the camera's right, up and forward, times the object's scale

    // Places the object now for `camera` (late_update does it for the main camera).
    void place(const Camera& camera);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void late_update() override;
};

}  // namespace warren
