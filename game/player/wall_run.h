#pragma once
// Wall-running, a companion of Velk_PlayerMovement on the same object. While
// the body is airborne (no ground within minHeight below its origin), the
// move joystick pushes forward, and a vertical surface lies within
// wallCheckDistance to its right or left, the body runs along that surface:
// at wallRunSpeed or faster in the direction it faces, held against it,
// feeling only wallGravity of the world's gravity, for at most
// maxWallRunTime seconds until it next lands. "Jump" (Space, or jumpButton)
// pressed on the wall leaps off it, up and away. While it runs the view
// leans cameraTilt degrees away from the wall and turns at up to
// cameraTurnSpeed degrees a second to face along it (through
// Velk_FPSCamera::cam, which turns the body with it), and the walker counts
// the body as airborne. A run keeps to the wall it began on: where that
// wall ends (its end face, a corner) the run ends, and the body flies on
// along the wall as it was going; a run begins only on a wall the body is
// not moving away from. No run while the grappling hook on the
// same object pulls.
//
// Call order: fixed_update, each physics step; the walker reads
// IsWallRunning() from the step before.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"

namespace warren {

class TouchButton;
class Velk_PlayerMovement;
class grappling_hook;

class wall_run : public Component {
    WARREN_COMPONENT(wall_run)
public:
    // ---- set by the level designer ------------------------------------------------
    float wallCheckDistance = 0.9f;   // metres from the body's origin to the side
    float minHeight = 1.4f;           // metres: ground nearer than this below the origin ends the run
    float maxWallRunTime = 1.5f;      // seconds on walls between two landings
    float wallRunSpeed = 10;          // m/s along the wall, at least
    float wallGravity = 0.15f;        // share of the world's gravity felt on the wall
    float wallJumpUp = 6;             // m/s up from a jump off the wall
    float wallJumpSide = 6;           // m/s away from the wall
    float cameraTilt = 12;            // degrees of lean while running
    float cameraTurnSpeed = 270;      // degrees a second the view turns toward the run's direction
    Ref<TouchButton> jumpButton;      // on a touch screen: pressed like "Jump"

    bool IsWallRunning() const { return isWallRunning; }
    float wall_run_time() const { return wallRunTime; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void fixed_update() override;
    void on_disable() override;

private:
    void stop();
    void face_along(const Vector3& along, float dt);

    static constexpr WarnKey fault_body{"body"};
    static constexpr WarnKey fault_walker{"walker"};
    static constexpr WarnKey fault_numbers{"numbers"};
    Ref<Velk_PlayerMovement> movement_;
    Ref<grappling_hook> hook_;
    bool isWallRunning = false;
    float wallRunTime = 0;            // seconds run since the last landing
    Vector3 wallNormal;               // of the wall being run along, facing the body
    float regrab_ = 0;                // seconds until a wall may be taken again after a leap
    bool jump_was_down_ = false;
    bool leaning_ = false;            // the view's roll is ours to put back
};

}  // namespace warren
