/*
 * Adds a glow to the emission of a body's materials and can undo it exactly. apply fills slots_
 * through the recursive collect, and restore writes the recorded values back and empties the list.
 * Since apply restores first, two tints never stack.
 */
#include "game/sandbox/held_tint.h"

#include "engine/physics/rigid_body.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/game_object.h"

namespace warren {

void held_tint::apply(GameObject& body, const Color& glow) {
    restore();
    collect(body, glow, true);
}

void held_tint::collect(GameObject& o, const Color& glow, bool root) {
    // The root is exempt because it carries the caught body itself; returning here skips the
    // nested body's whole subtree.
    if (!root && o.get_component<RigidBody>()) return;  // a body of its own
    for (const auto& c : o.components()) {
        auto* r = dynamic_cast<MeshRenderer*>(c.get());
        if (!r || r->is_destroying()) continue;
        for (size_t i = 0; i < r->material_count(); ++i) {
            Material* m = r->material(i);  // this renderer's own copy from here on
            if (!m) continue;
            // Recorded before the next line changes it, or restore would put back the tinted
            // value.
            slots_.push_back({Ref<MeshRenderer>(r), static_cast<uint32_t>(i), m->emission});
            m->emission = Color(m->emission.r + glow.r, m->emission.g + glow.g, m->emission.b + glow.b, m->emission.a);
        }
    }
    for (Transform* child : o.transform().children()) collect(child->game_object(), glow, false);
}

void held_tint::restore() {
    for (const slot& s : slots_) {
        MeshRenderer* r = s.renderer.get();
        // A renderer given another shared material meanwhile keeps it as it is.
        if (!r || !r->owns_material(s.index)) continue;
        if (Material* m = r->shared_material(s.index)) m->emission = s.emission;
    }
    slots_.clear();
}

}  // namespace warren
