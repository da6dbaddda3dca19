#pragma once
// A camera: where the frame is seen from. It looks along its object's
// forward axis (+Z) with +Y up. Viewport points run from (0, 0) at the
// bottom-left corner of the screen to (1, 1) at the top-right; screen points
// are pixels from the bottom-left corner. The aspect ratio is the render
// target's (RenderSystem::screen_width / screen_height).
//
// The main camera (Camera::main) is the enabled camera on an active object
// tagged "MainCamera".

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/color.h"
#include "engine/render/matrix.h"
#include "engine/render/ray.h"
#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

inline constexpr const char* k_main_camera_tag = "MainCamera";

enum class CameraClear : uint8_t {
    sky,    // the sky gradient of the scene's RenderSettings
    color,  // a flat `background` colour
};
template <>
struct EnumNames<CameraClear> {
    static std::vector<std::string> names() { return {"sky", "color"}; }
};

class Camera : public Component {
    WARREN_COMPONENT(Camera)
public:
    static constexpr bool unique_per_object = true;  // one view from one object
    float field_of_view = 60;   // vertical, degrees
    float near_clip = 0.05f;    // metres
    // The view's rules, for a level and for drawing alike.
    static constexpr FieldRule k_field_of_view_rule = FieldRule{}.clamp(1, 179).unit("degrees");
    static constexpr FieldRule k_near_clip_rule = FieldRule{}.must_exceed(0).unit("m").if_refused("0.01 m is used");
    float far_clip = 500;       // metres
    CameraClear clear = CameraClear::sky;
    Vector3 background{0.45f, 0.6f, 0.8f};  // sRGB, for clear "color"

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;

    // The scene's main camera, or nullptr.
    static Camera* main(Scene& scene);

    // Width over height of the render target.
    float aspect() const;
    float pixel_width() const;
    float pixel_height() const;
    Matrix4 view_matrix() const;
    Matrix4 projection_matrix() const;

    // The ray from the near plane through a viewport point (z is ignored).
    Ray viewport_point_to_ray(const Vector3& viewport_point) const;
    // The ray through a screen point in pixels (z is ignored).
    Ray screen_point_to_ray(const Vector3& screen_point) const;
    // A world point as a viewport point; z is its distance in front of the
    // camera in metres (negative behind it).
    Vector3 world_to_viewport_point(const Vector3& world) const;
    Vector3 world_to_screen_point(const Vector3& world) const;
    // The world point at a viewport point and z metres in front of the camera.
    Vector3 viewport_to_world_point(const Vector3& viewport_point) const;

private:
    // Camera-space direction (z = 1) through a viewport point.
    Vector3 local_direction(float vx, float vy) const;
};

}  // namespace warren
