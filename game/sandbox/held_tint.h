#pragma once
// The glow a sandbox tool puts on the body it holds. Every MeshRenderer on the
// body's object and below it (down to the next RigidBody, a body of its own)
// gets the tool's colour added to the emission of its own material copy;
// restore() puts each emission back as it was. The tools call apply when a
// new body is caught and restore when it is let go, never every frame, so a
// held body costs nothing per frame.

#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/color.h"

namespace warren {

class GameObject;
class MeshRenderer;

class held_tint {
public:
    // Tints `body` (after restoring whatever was tinted before).
    void apply(GameObject& body, const Color& glow);
    // Puts the emissions back; renderers destroyed meanwhile are skipped.
    void restore();
    bool active() const { return !slots_.empty(); }

private:
    struct slot {
        Ref<MeshRenderer> renderer;
        uint32_t index = 0;  // material slot
        Color emission;      // as it was before the tint
    };
    void collect(GameObject& o, const Color& glow, bool root);
    std::vector<slot> slots_;
};

}  // namespace warren
