#pragma once
// The particle systems of a scene: scene.service<ParticleWorld>(), made by
// the first system that comes alive. Systems register while they are live.
//
// Its frame hook runs after late_update and the timed sequences and before
// the renderer gathers the frame (RenderSystem's order is 1000):
//   1. every live system simulates the frame's scaled delta (emission,
//      motion, collisions with the physics world as it stands after the
//      frame's physics steps);
//   2. on_particle_collision reaches the live components of each system
//      whose particles hit something, once per object hit;
//   3. with a render backend, every system hands its particles to the
//      renderer. Headless runs skip this.

#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/scene.h"

namespace warren {

class ParticleSystem;

class ParticleWorld final : public SceneSystem {
public:
    explicit ParticleWorld(Scene& scene) : scene_(scene) {}
    static ParticleWorld& of(Scene& scene) { return scene.service<ParticleWorld>(); }

    int order() const override { return 900; }
    void render(Scene&) override { update(scene_.time().delta()); }

    // One frame of `seconds` for every live system: what the frame hook does.
    void update(float seconds);

    void add(ParticleSystem& s);
    void remove(ParticleSystem& s);
    const std::vector<ParticleSystem*>& systems() const { return systems_; }
    // Particles alive in every registered system.
    int particle_count() const;

private:
    Scene& scene_;
    std::vector<ParticleSystem*> systems_;
    std::vector<Ref<ParticleSystem>> hit_;  // scratch: systems with collisions this frame
};

}  // namespace warren
