#pragma once
// The magnified view of a scope: while its object is shown (a fitted
// scope part) and the weapon aims, the view camera's field of view eases to
// `field_of_view` at the aim camera's rate; otherwise, and as soon as the
// part is hidden, it goes back to what the camera had when the part was
// shown. No aiming counts in third-person view, while reloading or running.
// The objects of `screen_fixed` (the read-outs hung before the camera) are
// scaled with the view, so they keep their size on the screen.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class scope_zoom : public Component {
    WARREN_COMPONENT(scope_zoom)
public:
    Ref<GameObject> weapon;     // the object of the firearm that carries the scope
    Ref<Camera> view;           // the camera whose field of view narrows
    float field_of_view = 25;   // vertical degrees while aiming
    std::vector<Ref<GameObject>> screen_fixed;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;
    void late_update() override;

    bool zoomed() const { return aiming_; }

private:
    void scale_screen_fixed(float fov);

    std::vector<Vector3> rest_scales_;  // of screen_fixed, when the part was shown
    float base_ = 0;  // the camera's own field of view
    bool have_base_ = false;
    bool aiming_ = false;
};

}  // namespace warren
