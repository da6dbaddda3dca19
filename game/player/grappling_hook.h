#pragma once
// The grappling hook, a companion of Velk_PlayerMovement on the same object.
// Velk_KeyManager.Grapple (E) or grappleButton fires it along the view (the
// `aim` object's forward axis; none: the look camera Velk_FPSCamera::cam):
// a solid surface within maxDistance holds the hook, and each physics step
// the body's velocity turns toward that point at up to pullAcceleration
// m/s² until it moves at maxPullSpeed, gravity cancelled, slowing as it
// nears the end of the pull so that it arrives rather than slams. It lets go
// when the body comes within releaseDistance of the point, after
// maxGrappleTime seconds, or when fired again.
// A hook that strikes a wall with a top no more than ledgeReach above the
// point (a tower's face just below its edge) pulls the body up onto that
// top instead: to where it stands on it beside the edge, letting go there,
// so the player lands on what they hooked.
// While it holds, the walker counts the body as airborne, and the rope (a
// line renderer the hook makes under the scene's root) is drawn from
// ropeOrigin (none: the aim) to the point.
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
class RigidBody;
class TouchButton;
struct RaycastHit;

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
    float ledgeReach = 2.5f;          // metres above the point a top may be to be climbed onto; 0: never
    Vector3 ropeColor{0.9f, 0.85f, 0.6f};  // sRGB

    bool IsGrappling() const { return isGrappling; }
    const Vector3& grapple_point() const { return grapplePoint; }
    // Where the pull takes the body's origin: above the top it climbs onto,
    // or the point itself.
    const Vector3& pull_target() const { return pullTarget; }
    bool onto_ledge() const { return ontoLedge; }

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
    bool find_ledge(const RaycastHit& hit, const RigidBody& body, Vector3& stand) const;

    static constexpr WarnKey fault_body{"body"};
    static constexpr WarnKey fault_aim{"aim"};
    static constexpr WarnKey fault_numbers{"numbers"};
    bool isGrappling = false;
    Vector3 grapplePoint;
    Vector3 pullTarget;
    bool ontoLedge = false;
    float grappleTime = 0;
    Ref<LineRenderer> rope_;
};

}  // namespace warren
