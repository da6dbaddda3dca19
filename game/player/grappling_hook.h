#pragma once
// The grappling hook, a companion of Velk_PlayerMovement on the same object.
// Velk_KeyManager.Grapple (E) or grappleButton fires it along the view (the
// `aim` object's forward axis; none: the look camera Velk_FPSCamera::cam):
// a solid surface within maxDistance holds the hook, and each physics step
// the body's velocity turns toward that point at up to pullAcceleration
// m/s² until it moves at maxPullSpeed, gravity cancelled. It lets go when
// the body comes within releaseDistance of the point, after maxGrappleTime
// seconds, or when fired again. While it holds, the walker counts the body
// as airborne, and the rope (a line renderer the hook makes under the
// scene's root) is drawn from ropeOrigin (none: the aim) to the point.
//
// Call order: update fires and lets go (once a frame, from the keys),
// fixed_update pulls, late_update draws the rope.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class LineRenderer;
class TouchButton;

class grappling_hook : public Component {
    WARREN_COMPONENT(grappling_hook)
public:
    // ---- set by the level designer ------------------------------------------------
    Ref<GameObject> aim;              // fired along its forward axis; none: the look camera
    Ref<GameObject> ropeOrigin;       // where the rope starts; none: the aim
    Ref<TouchButton> grappleButton;   // on a touch screen: a press fires (or lets go)
    float maxDistance = 45;           // metres
    float pullAcceleration = 30;      // m/s²
    float maxPullSpeed = 22;          // m/s
    float releaseDistance = 2;        // metres from the point
    float maxGrappleTime = 3;         // seconds
    Vector3 ropeColor{0.9f, 0.85f, 0.6f};  // sRGB

    bool IsGrappling() const { return isGrappling; }
    const Vector3& grapple_point() const { return grapplePoint; }

    // Casts the hook along the aim; a miss changes nothing.
    void Fire();
    void Release();

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void update() override;
    void fixed_update() override;
    void late_update() override;
    void on_disable() override;

private:
    GameObject* aim_object() const;

    static constexpr WarnKey fault_body{"body"};
    static constexpr WarnKey fault_aim{"aim"};
    static constexpr WarnKey fault_numbers{"numbers"};
    bool isGrappling = false;
    Vector3 grapplePoint;
    float grappleTime = 0;
    Ref<LineRenderer> rope_;
};

}  // namespace warren
