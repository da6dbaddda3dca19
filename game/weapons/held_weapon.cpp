#include "game/weapons/held_weapon.h"


#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_world.h"

namespace warren {

void held_weapon::Input_Status() {
    const InputState& in = Input::of(*this);
    button_shoot = in.get_button("Fire1");
    // cam_toggled is still the copy taken last frame: the toggle shows one frame late.
    _3rd_view = cam_toggled;
    if (weapon_bearer* pc = player_controller()) pc->use_first_person_view(!cam_toggled);
    button_aim = in.get_button("Fire2");
    if (_3rd_view) ease_cam(third_person_cam());
}

weapon_bearer* held_weapon::player_controller() {
    GameObject* p = player.get();
    if (!p) {
        report_missing("player is not set");
        return nullptr;
    }
    auto* pc = p->get_component<weapon_bearer>();
    if (!pc) report_missing("player has no polygon_fps_controller");
    return pc;
}

Vector3 held_weapon::third_person_cam() {
    const GameObject* c = Cam.get();
    const Transform* pivot = c ? c->transform().parent() : nullptr;
    PhysicsWorld* physics = scene().find_service<PhysicsWorld>();
    if (!pivot || !physics) return _3rd_view_cam;
    const Vector3 from = pivot->position();
    const Vector3 wanted = pivot->transform_point(_3rd_view_cam) - from;
    // A sphere stopped 0.5 m along a 2 m line gives a quarter of _3rd_view_cam. With almost no
    // length there is no direction to sweep, and the plain place is returned.
    const float length = wanted.magnitude();
    RaycastHit hit;
    if (!(length > 1e-4f) ||
        !physics->sphere_cast(from, k_view_radius, wanted, hit, length, k_default_raycast_layers, QueryTriggers::ignore,
                              player.get()))
        return _3rd_view_cam;
    // The pivot's frame is affine, so a point part way along the line in the
    // world is the same part of _3rd_view_cam in the pivot's frame.
    return _3rd_view_cam * (hit.distance / length);
}

void held_weapon::ease_cam(const Vector3& target) {
    GameObject* c = Cam.get();
    if (!c) {
        report_missing("Cam is not set");
        return;
    }
    // A frame of 1/60 s gives 0.25; one of 0.1 s would give 1.5 and overshoot the target, so it is
    // held at 1.
    const float t = mathf::clamp(15.0f * time().delta(), 0.0f, 1.0f);
    const Vector3 p = c->transform().local_position();
    c->transform().set_local_position(p + (target - p) * t);
}

void held_weapon::report_missing(const char* what) { warn_once(what, what, "; that part of the weapon does nothing"); }

}  // namespace warren
