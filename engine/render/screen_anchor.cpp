#include "engine/render/screen_anchor.h"

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

void ScreenAnchor::reflect(Reflector& r) {
    r.field("anchor", anchor);
    r.field("offset", offset);
}

void ScreenAnchor::configuration_warnings(std::vector<std::string>& out) const {
    // Written as a negated test so that a NaN z, which fails every comparison, is reported too.
    if (!(anchor.z > 0))
        out.push_back(str("ScreenAnchor.anchor z is ", anchor.z, ": the object would sit at or behind the camera; give the "
                          "distance in front of it in metres"));
}

void ScreenAnchor::place(const Camera& camera) {
    const Quaternion look = camera.transform().rotation();
    // The margin grows and shrinks with the object, as its contents do: a
    // read-out scaled with a narrowing view keeps its margin on the screen too.
    transform().set_position(camera.viewport_to_world_point(anchor) + look * Vector3::scale(offset, transform().lossy_scale()));
    transform().set_rotation(look);
}

void ScreenAnchor::late_update() {
    if (const Camera* cam = Camera::main(scene())) place(*cam);
}

}  // namespace warren
