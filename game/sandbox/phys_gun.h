#pragma once
// The physics gun. While its aim joystick is deflected it keeps catching the
// loose rigid body under the crosshair (the centre of the main camera's
// view) and carries it along the view ray at the distance where it was
// caught; when the joystick comes back to rest the body is let go with the
// velocity it had, so a body swung with the view flies on. A desktop
// right-click lets go and freezes the body in place (kinematic); the mouse
// wheel (or a two-finger pinch on a touch screen, which the input system
// turns into wheel notches) moves a held body nearer or farther. A curved
// beam runs from the barrel to the caught point, bending the way the body
// is being pulled, and the held body glows in the beam's colour. A held body
// destroyed by something else leaves the gun idle; its beam stays as it was
// last drawn until the next release or grab (or the gun is put away).
//
// Call order: update grabs, releases and reads the wheel; fixed_update (each
// physics step) drives the held body; late_update draws the beam from what
// the last step wrote.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/billboard.h"
#include "engine/render/material.h"
#include "engine/render/ray.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "game/sandbox/held_tint.h"

namespace warren {

class Joystick;
class LineRenderer;
class RigidBody;

class PhysGun : public Component {
    WARREN_COMPONENT(PhysGun)
public:
    // ---- set by the level designer --------------------------------------------------
    Ref<Joystick> aimJoystick;       // deflected (either axis not 0): grab
    float _maxGrabDistance = 40;     // metres: range of the grab ray, upper bound of the carry distance
    float _minGrabDistance = 1;      // metres: lower bound of the carry distance
    Ref<LineRenderer> _pickLine;     // the beam; none: the gun makes "PhysGun Pick Line" at start
    Ref<GameObject> _barrelPoint;    // where the beam starts; none: the gun's own object
    Vector3 beamColor{0.35f, 0.8f, 1.0f};  // sRGB: the beam the gun makes, its glow and the held body's tint

    // ---- state ------------------------------------------------------------------------
    Ref<RigidBody> _grabbedObject;   // the body being carried
    float _pickDistance = 0;         // metres along the view ray
    Vector3 _pickOffset;             // held body's world centre of mass minus the caught point, at the grab
    Vector3 _pickTargetPosition;     // where the body is driven this physics step
    Vector3 _pickForce;              // the velocity given in the last physics step, m/s

    // The beam always has this many points; the last lies at t = 0.9.
    static constexpr int k_beam_points = 10;

    // Catches the body under the crosshair: a miss, or a collider without a
    // body, changes nothing. Run by the gun every frame the joystick is deflected.
    void Grab();
    // Lets the held body go: gravity and rotation back, discrete collision
    // detection, kinematic when `setKinematic` (frozen where it is).
    void Release(bool setKinematic);
    // Fills `line` with 10 points of the quadratic Bezier curve from point0 to
    // point2 with control point point1, at t = 0, 0.1, ..., 0.9.
    void DrawQuadraticBezierCurve(LineRenderer& line, const Vector3& point0, const Vector3& point1, const Vector3& point2);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void update() override;
    void fixed_update() override;
    void late_update() override;
    void on_disable() override;  // a gun put away lets its body go

private:
    // The centre-of-view ray of the main camera; false (said once) without one.
    bool center_ray(Ray& ray);
    // The grab range and the carry distance bounds, in order and finite.
    float min_distance() const;
    float max_distance() const;
    void settle_distance();
    void make_beam();
    void beam_active(bool on);
    // Faults said once, at load (marked by configuration_warnings) or at run time.
    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_camera{"camera"};
    static constexpr WarnKey fault_bounds{"bounds"};
    static constexpr WarnKey fault_shared_line{"shared_line"};
    static constexpr WarnKey fault_distance{"distance"};
    bool holding_ = false;           // a body was held at the last check (it may since have been destroyed)
    bool beam_left_ = false;         // the held body was destroyed: its beam stays until the next release or grab
    bool wait_for_rest_ = false;     // frozen by a right-click: no grab until the joystick rests
    held_tint tint_;
    Ref<LineRenderer> glow_;         // the wide faint line along the beam, a child of the beam object
    std::shared_ptr<Material> core_material_, glow_material_, spot_material_;
    std::array<Billboard, 2> spots_;  // glows at the barrel and at the caught point
};

}  // namespace warren
