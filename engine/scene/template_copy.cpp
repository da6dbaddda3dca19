#include "engine/scene/template_copy.h"

#include <algorithm>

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

namespace {

// The templates being copied right now, outermost first. A copy wakes inside
// the copy that holds it, so a template met again here copies itself through
// the others after it (#A holds a copy of #B, which holds one of #A).
std::vector<const GameObject*> g_copying;

}  // namespace

void TemplateCopy::awake() {
    const GameObject* o = original.get();
    if (!o || !o->is_template() || game_object().is_template()) return;
    if (auto again = std::find(g_copying.begin(), g_copying.end(), o); again != g_copying.end()) {
        std::string ring;
        for (auto it = again; it != g_copying.end(); ++it) ring += (*it)->path() + " -> ";
        Log::error(str(game_object().path(), ": TemplateCopy: the templates copy each other (", ring, o->path(),
                       "), so ", o->path(), " is not copied again here"));
        return;
    }
    struct Copying {
        explicit Copying(const GameObject* t) { g_copying.push_back(t); }
        ~Copying() { g_copying.pop_back(); }
    } copying(o);
    GameObject& c = scene().instantiate(*o, &game_object());
    c.transform().set_local_position(Vector3::zero());
    c.transform().set_local_rotation(Quaternion::identity());
    copy_ = Ref<GameObject>(c);
}

}  // namespace warren
