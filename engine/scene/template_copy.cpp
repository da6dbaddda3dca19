/*
 * Places a copy of a template under its own object on awake and keeps a Ref to it;
 * configuration_warnings reports the cases in which awake would place nothing.
 */
#include "engine/scene/template_copy.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace warren {

void TemplateCopy::reflect(Reflector& r) {
    r.field("original", original);
    r.state("copy", copy_);
}

void TemplateCopy::configuration_warnings(std::vector<std::string>& out) const {
    if (game_object().is_template()) return;
    const GameObject* o = original.get();
    if (!o) out.push_back("original is empty; nothing is placed");
    else if (!o->is_template()) out.push_back(str("original (", o->path(), ") is a scene object, not a template; nothing is placed"));
}

void TemplateCopy::awake() {
    const GameObject* o = original.get();
    if (!o || !o->is_template() || game_object().is_template()) return;
    GameObject& c = scene().instantiate(*o, &game_object());
    // Replaces whatever local pose the copy came with, so it coincides with this object; scale is
    // left untouched.
    c.transform().set_local_position(Vector3::zero());
    c.transform().set_local_rotation(Quaternion::identity());
    copy_ = Ref<GameObject>(c);
}

}  // namespace warren
