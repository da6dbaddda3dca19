#include "game/sandbox/phys_gun.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

constexpr float k_default_max = 40, k_default_min = 1;
constexpr float k_made_line_width = 0.02f;  // metres, the beam the gun makes itself
constexpr float k_glow_width = 0.09f;       // metres, the faint glow around the beam
constexpr float k_tint = 0.5f;              // share of the beam colour added to a held body's emission

// Across the strip (v from 0 to 1) a bright core fading out to both edges;
// along it (u) the same everywhere.
std::shared_ptr<Texture> beam_profile() {
    auto t = std::make_shared<Texture>(2, 32, Color::clear());
    for (int y = 0; y < t->height(); ++y) {
        const float d = std::fabs((y + 0.5f) / static_cast<float>(t->height()) - 0.5f) * 2;  // 0 centre .. 1 edge
        const float a = std::exp(-d * d * 5.0f) * (1.0f - d);
        for (int x = 0; x < t->width(); ++x) t->set_pixel(x, y, Color(1, 1, 1, a));
    }
    t->wrap = TextureWrap::clamp;
    t->name = "PhysGun beam";
    return t;
}

std::shared_ptr<Material> additive(const char* name, const Color& color, const std::shared_ptr<Texture>& texture) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = color;
    m->blend = BlendMode::additive;
    m->lit = false;
    m->double_sided = true;
    m->main_texture = Asset<Texture>(texture->name, texture);
    return m;
}

Vector3 clamp_magnitude(const Vector3& v, float most) {
    const float m = v.magnitude();
    return m > most ? v * (most / m) : v;
}

}  // namespace

void PhysGun::reflect(Reflector& r) {
    r.field("aimJoystick", aimJoystick);
    r.field("_maxGrabDistance", _maxGrabDistance);
    r.field("_minGrabDistance", _minGrabDistance);
    r.field("_pickLine", _pickLine);
    r.field("_barrelPoint", _barrelPoint);
    r.field("beamColor", beamColor);
    r.state("_grabbedObject", _grabbedObject);
    r.state("_pickDistance", _pickDistance);
    r.state("_pickOffset", _pickOffset);
    r.state("_pickTargetPosition", _pickTargetPosition);
    r.state("_pickForce", _pickForce);
    r.operation("Grab", this, &PhysGun::Grab);
    r.operation("Release", this, &PhysGun::Release);
}

// ---- faults -----------------------------------------------------------------------------

void PhysGun::configuration_warnings(std::vector<std::string>& out) const {
    if (!aimJoystick) {
        out.push_back("aimJoystick is not set: the gun never grabs");
        mark_warned(fault_joystick);
    }
    if (!Camera::main(scene())) {
        out.push_back("there is no main camera (an enabled Camera on an active object tagged \"MainCamera\"): the gun "
                      "grabs nothing until there is one");
        mark_warned(fault_camera);
    }
    if (_minGrabDistance > _maxGrabDistance) {
        out.push_back(str("_minGrabDistance ", _minGrabDistance, " is above _maxGrabDistance ", _maxGrabDistance,
                          ": the gun uses them the other way round"));
        mark_warned(fault_bounds);
    }
    // Two guns drawing one line would fight over it: the later one in the
    // level makes a beam of its own.
    if (LineRenderer* line = _pickLine.get()) {
        const PhysGun* first = nullptr;
        scene().for_each_object([&](GameObject& o) {
            if (first) return;
            for (const auto& c : o.components())
                if (auto* g = dynamic_cast<const PhysGun*>(c.get()); g && g->_pickLine.get() == line) {
                    first = g;
                    return;
                }
        });
        if (first && first != this) {
            out.push_back(str("_pickLine ", line->game_object().path(), " is already the beam of the PhysGun on ",
                              first->game_object().path(), ": this gun makes a beam of its own"));
            mark_warned(fault_shared_line);
        }
    }
}

float PhysGun::min_distance() const {
    const float lo = std::isfinite(_minGrabDistance) ? _minGrabDistance : k_default_min;
    const float hi = std::isfinite(_maxGrabDistance) ? _maxGrabDistance : k_default_max;
    return std::min(lo, hi);
}

float PhysGun::max_distance() const {
    const float lo = std::isfinite(_minGrabDistance) ? _minGrabDistance : k_default_min;
    const float hi = std::isfinite(_maxGrabDistance) ? _maxGrabDistance : k_default_max;
    return std::max(lo, hi);
}

bool PhysGun::center_ray(Ray& ray) {
    Camera* cam = Camera::main(scene());
    if (!cam) {
        warn_once(fault_camera, "there is no main camera: the gun grabs nothing until there is one");
        return false;
    }
    ray = cam->viewport_point_to_ray({0.5f, 0.5f, 0});
    return true;
}

// ---- start ----------------------------------------------------------------------------------

void PhysGun::start() {
    if (!_barrelPoint) _barrelPoint = Ref<GameObject>(&game_object());

    const Color beam = Color::rgb(beamColor);
    auto profile = beam_profile();
    core_material_ = additive("PhysGun beam", Color::lerp(beam, Color::white(), 0.55f), profile);
    glow_material_ = additive("PhysGun beam glow", Color(beam.r, beam.g, beam.b, 0.5f), profile);
    Texture::Procedure circle;
    circle.kind = "soft_circle";
    circle.size = 64;
    circle.color_a = Color::white();
    auto dot = Texture::procedural(circle);
    dot->name = "PhysGun spot";
    spot_material_ = additive("PhysGun spot", beam, dot);

    // The first gun to start keeps a shared line; a later one makes its own.
    if (LineRenderer* line = _pickLine.get()) {
        bool taken = false;
        scene().for_each_object([&](GameObject& o) {
            for (const auto& c : o.components())
                if (auto* g = dynamic_cast<PhysGun*>(c.get()); g && g != this && g->started() && g->_pickLine.get() == line)
                    taken = true;
        });
        if (taken) {
            warn_once(fault_shared_line, "_pickLine ", line->game_object(),
                     " is already another PhysGun's beam: this gun makes a beam of its own");
            _pickLine.reset();
        }
    }
    if (!_pickLine) make_beam();

    // The glow follows the beam object: on while a body is held, off otherwise.
    GameObject& glow_obj = scene().create_object("Glow", &_pickLine->game_object());
    LineRenderer& glow = glow_obj.add_component<LineRenderer>();
    glow.use_world_space = true;
    glow.start_width = glow.end_width = k_glow_width;
    glow.material = Asset<Material>(glow_material_->name, glow_material_);
    glow_ = Ref<LineRenderer>(glow);

    for (Billboard& b : spots_) b.color = Color::white();
    spots_[0].size = {0.07f, 0.07f};  // at the barrel
    spots_[1].size = {0.3f, 0.3f};  // at the caught point
}

void PhysGun::make_beam() {
    GameObject& obj = scene().create_object("PhysGun Pick Line");
    LineRenderer& line = obj.add_component<LineRenderer>();
    line.start_width = line.end_width = k_made_line_width;
    line.use_world_space = true;
    line.material = Asset<Material>(core_material_->name, core_material_);
    obj.set_active(false);
    _pickLine = Ref<LineRenderer>(line);
}

void PhysGun::beam_active(bool on) {
    if (LineRenderer* line = _pickLine.get())
        if (line->game_object().active_self() != on) line->game_object().set_active(on);
}

// ---- grab and release -------------------------------------------------------------------------

void PhysGun::Grab() {
    Ray ray;
    if (!center_ray(ray)) return;
    RaycastHit hit;
    if (!PhysicsWorld::of(scene()).raycast(ray.origin, ray.direction, hit, max_distance())) return;
    RigidBody* body = hit.rigidbody;
    if (!body || body->is_destroying()) return;

    _pickOffset = body->world_center_of_mass() - hit.point;
    _pickDistance = hit.distance;

    // A new body takes over; the one before is no longer driven and keeps
    // the settings below until it is grabbed and released again, but it no
    // longer glows.
    if (body != _grabbedObject.get()) {
        const Color c = Color::rgb(beamColor) * k_tint;
        tint_.apply(body->game_object(), Color(c.r, c.g, c.b, 0));
    }
    _grabbedObject = Ref<RigidBody>(body);
    holding_ = true;
    beam_left_ = false;
    body->set_collision_detection(CollisionDetectionMode::continuous);
    body->set_use_gravity(false);
    body->set_freeze_rotation(true);
    body->set_kinematic(false);
    beam_active(true);
}

void PhysGun::Release(bool setKinematic) {
    if (RigidBody* body = _grabbedObject.get()) {
        body->set_collision_detection(CollisionDetectionMode::discrete);
        body->set_use_gravity(true);
        body->set_freeze_rotation(false);
        body->set_kinematic(setKinematic);
    }
    _grabbedObject.reset();
    holding_ = false;
    beam_left_ = false;
    tint_.restore();
    beam_active(false);
}

// A gun put away lets its body go, and takes down a beam left standing by a
// body destroyed while held.
void PhysGun::on_disable() {
    if (holding_ || beam_left_) Release(false);
}

// ---- each frame ---------------------------------------------------------------------------------

void PhysGun::update() {
    // A held body destroyed by something else: the gun is idle again, and
    // every test for a held body finds none. The beam stays as it was drawn
    // last until the next release or grab.
    if (holding_ && !_grabbedObject) {
        holding_ = false;
        beam_left_ = true;
        tint_.restore();
    }

    Joystick* stick = aimJoystick.get();
    if (!stick) {
        warn_once(fault_joystick, "aimJoystick is not set (or was destroyed): the gun never grabs");
        if (holding_) Release(false);
        return;
    }
    const InputState& in = Input::of(*this);
    const bool deflected = stick->horizontal() != 0 || stick->vertical() != 0;
    if (!deflected) wait_for_rest_ = false;

    if (deflected && !wait_for_rest_) Grab();
    if (!deflected && _grabbedObject) Release(false);
    if (in.get_mouse_button_down(1) && _grabbedObject) {
        Release(true);
        // Frozen where it is: the next grab waits for a new touch of the
        // joystick, or it would take the body back in the next frame.
        wait_for_rest_ = deflected;
    }

    if (!std::isfinite(_minGrabDistance) || !std::isfinite(_maxGrabDistance))
        warn_once(fault_bounds, "_minGrabDistance ", _minGrabDistance, " or _maxGrabDistance ", _maxGrabDistance,
                 " is not a finite number: the gun uses ", k_default_min, " and ", k_default_max, " in its place");
    else if (_minGrabDistance > _maxGrabDistance)
        warn_once(fault_bounds, "_minGrabDistance ", _minGrabDistance, " is above _maxGrabDistance ", _maxGrabDistance,
                 ": the gun uses them the other way round");
    settle_distance();
    _pickDistance = mathf::clamp(_pickDistance + in.get_axis("Mouse ScrollWheel"), min_distance(), max_distance());
}

// A distance that is not a number (set by code: levels cannot hold one)
// starts again from the held body's distance, or the near bound.
void PhysGun::settle_distance() {
    if (std::isfinite(_pickDistance)) return;
    warn_once(fault_distance, "_pickDistance ", _pickDistance,
             " is not a finite number: it starts again from the held body's distance");
    _pickDistance = min_distance();
    Ray ray;
    if (RigidBody* body = _grabbedObject.get(); body && center_ray(ray))
        _pickDistance = Vector3::distance(ray.origin, body->world_center_of_mass() - _pickOffset);
}

// ---- each physics step: the carry law --------------------------------------------------------------

void PhysGun::fixed_update() {
    RigidBody* body = _grabbedObject.get();
    if (!body) return;
    Ray ray;
    if (!center_ray(ray)) return;
    settle_distance();
    _pickTargetPosition = ray.origin + ray.direction * _pickDistance + _pickOffset;
    const float h = time().fixed_delta();
    // 30 % of the way there in one step for a mass of 1; heavier bodies
    // follow more slowly, in inverse proportion to their mass.
    _pickForce = (_pickTargetPosition - body->position()) / h * 0.3f / body->mass();
    body->set_velocity(_pickForce);
}

// ---- after every update: the beam -------------------------------------------------------------------

void PhysGun::late_update() {
    RigidBody* body = _grabbedObject.get();
    if (!body) return;
    const Vector3 point0 = _barrelPoint ? _barrelPoint->transform().position() : transform().position();
    const Vector3 point1 =
        (transform().position() + _pickTargetPosition) * 0.5f + clamp_magnitude(_pickForce * 0.5f, 1.0f);
    const Vector3 point2 = body->world_center_of_mass() - _pickOffset;
    if (LineRenderer* line = _pickLine.get()) DrawQuadraticBezierCurve(*line, point0, point1, point2);
    if (LineRenderer* glow = glow_.get()) DrawQuadraticBezierCurve(*glow, point0, point1, point2);

    if (RenderSystem* render = scene().find_service<RenderSystem>(); render && spot_material_) {
        spots_[0].position = point0;
        spots_[1].position = point2;
        render->draw_billboards(*spot_material_, spots_.data(), spots_.size());
    }
}

void PhysGun::DrawQuadraticBezierCurve(LineRenderer& line, const Vector3& point0, const Vector3& point1,
                                       const Vector3& point2) {
    line.set_position_count(k_beam_points);
    float t = 0;
    for (int i = 0; i < line.position_count(); ++i) {
        const float u = 1 - t;
        line.set_position(i, point0 * (u * u) + point1 * (2 * u * t) + point2 * (t * t));
        t += 1.0f / static_cast<float>(line.position_count());
    }
}

}  // namespace warren
