#include "engine/fx/particle_world.h"

#include <algorithm>

#include "engine/fx/particle_system.h"
#include "engine/render/render_system.h"

namespace warren {

void ParticleWorld::add(ParticleSystem& s) {
    if (std::find(systems_.begin(), systems_.end(), &s) == systems_.end()) systems_.push_back(&s);
}

void ParticleWorld::remove(ParticleSystem& s) {
    auto it = std::find(systems_.begin(), systems_.end(), &s);
    if (it != systems_.end()) systems_.erase(it);  // keeps the order, so runs repeat
}

int ParticleWorld::particle_count() const {
    int n = 0;
    for (const ParticleSystem* s : systems_) n += s->particle_count();
    return n;
}

void ParticleWorld::update(float seconds) {
    // Simulating calls no game code, so the list holds still here.
    hit_.clear();
    for (ParticleSystem* s : systems_) {
        if (!s->is_active_and_enabled()) continue;
        s->simulate(seconds);
        if (s->has_hits()) hit_.push_back(Ref<ParticleSystem>(s));
    }
    // Handlers may enable, disable or destroy systems: walk the handles.
    for (size_t i = 0; i < hit_.size(); ++i)
        if (ParticleSystem* s = hit_[i].get())
            if (s->is_active_and_enabled()) s->deliver_collisions();
    RenderSystem* render = scene_.find_service<RenderSystem>();
    if (!render || !render->backend()) return;
    for (size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i]->is_active_and_enabled()) systems_[i]->submit(*render);
}

}  // namespace warren
