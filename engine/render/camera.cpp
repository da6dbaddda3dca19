/*
 * Turns the camera's transform and lens fields into matrices and maps points between world,
 * viewport and screen. Viewport x and y run from 0 to 1 across the picture, y up, and z is depth
 * along the view direction. Rays and viewport_to_world_point both build on local_direction, which
 * world_to_viewport_point undoes.
 */
#include "engine/render/camera.h"

#include <cmath>

#include "engine/render/render_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

void Camera::reflect(Reflector& r) {
    r.field("field_of_view", field_of_view).rule(k_field_of_view_rule);
    r.field("near_clip", near_clip).rule(k_near_clip_rule);
    r.field("far_clip", far_clip);
    r.field("clear", clear);
    r.field("background", background);
}

void Camera::configuration_warnings(std::vector<std::string>& out) const {
    // Negated so that a NaN far_clip warns too.
    if (near_clip > 0 && !(far_clip > near_clip)) out.push_back("near_clip must be below far_clip");
}

void Camera::on_enable() { scene().service<RenderSystem>().add(*this); }

void Camera::on_disable() {
    if (auto* rs = scene().find_service<RenderSystem>()) rs->remove(*this);
}

Camera* Camera::main(Scene& scene) {
    if (auto* rs = scene.find_service<RenderSystem>()) return rs->main_camera();
    return nullptr;
}

// Without a RenderSystem the size counts as 1280 by 720, so aspect still gives 16:9.
float Camera::pixel_width() const {
    auto* rs = scene().find_service<RenderSystem>();
    return rs ? static_cast<float>(rs->screen_width()) : 1280.0f;
}

float Camera::pixel_height() const {
    auto* rs = scene().find_service<RenderSystem>();
    return rs ? static_cast<float>(rs->screen_height()) : 720.0f;
}

float Camera::aspect() const {
    const float h = pixel_height();
    return h > 0 ? pixel_width() / h : 1.0f;
}

Matrix4 Camera::view_matrix() const { return Matrix4::view(transform().position(), transform().rotation()); }

Matrix4 Camera::projection_matrix() const {
    const float fov = k_field_of_view_rule.apply(field_of_view, 60.0f);
    const float n = k_near_clip_rule.apply(near_clip, 0.01f);
    // Puts the far plane beyond the near one even when far_clip is not: n = 0.3 with far_clip 0.1
    // gives 1.3.
    const float f = far_clip > n ? far_clip : n + 1.0f;
    return Matrix4::perspective(fov, aspect(), n, f);
}

// Not unit length: z is 1, so multiplying by a depth lands on the plane at that depth. The field
// of view is vertical; at 90 degrees t is 1, and the top edge (vy = 1) has y = 1.
Vector3 Camera::local_direction(float vx, float vy) const {
    const float t = std::tan(k_field_of_view_rule.apply(field_of_view, 60.0f) * k_deg2rad * 0.5f);
    return {(vx * 2 - 1) * t * aspect(), (vy * 2 - 1) * t, 1.0f};
}

Ray Camera::viewport_point_to_ray(const Vector3& p) const {
    const Vector3 local = local_direction(p.x, p.y);
    const Quaternion rot = transform().rotation();
    Ray r;
    r.direction = (rot * local).normalized();
    r.origin = transform().position() + rot * (local * near_clip);
    return r;
}

Ray Camera::screen_point_to_ray(const Vector3& s) const {
    return viewport_point_to_ray({s.x / pixel_width(), s.y / pixel_height(), 0});
}

// Check z before using x and y: behind the camera it is negative and both come out mirrored. At 90
// degrees, local (0, 5, 10) gives y = (0.5 + 1) * 0.5 = 0.75.
Vector3 Camera::world_to_viewport_point(const Vector3& world) const {
    const Vector3 local = transform().rotation().inverse() * (world - transform().position());
    const float t = std::tan(k_field_of_view_rule.apply(field_of_view, 60.0f) * k_deg2rad * 0.5f);
    if (std::fabs(local.z) < 1e-12f) return {0.5f, 0.5f, 0.0f};
    return {(local.x / (local.z * t * aspect()) + 1) * 0.5f, (local.y / (local.z * t) + 1) * 0.5f, local.z};
}

Vector3 Camera::world_to_screen_point(const Vector3& world) const {
    const Vector3 v = world_to_viewport_point(world);
    return {v.x * pixel_width(), v.y * pixel_height(), v.z};
}

// p.z is depth, not distance from the camera; 0 gives the camera's own position.
Vector3 Camera::viewport_to_world_point(const Vector3& p) const {
    return transform().position() + transform().rotation() * (local_direction(p.x, p.y) * p.z);
}

}  // namespace warren
