/*
 * Owns a scene's mesh and crowd and keeps them in step with the NavMeshAgent components. Attaching
 * only lists a component; begin_frame bakes if needed, adds new agents, passes on field changes
 * and hand moves, updates the crowd and writes the results to the transforms. That order matters,
 * since the crowd has to see this frame's input before it moves. The placed_at_ of each component
 * tells a hand move from the navigation's own.
 */
#include "engine/nav/navigation.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/nav/nav_physics_geometry.h"
#include "engine/scene/registry.h"

namespace warren {

void register_nav_components(ComponentRegistry& registry) {
    registry.add<NavMeshAgent>();
    registry.add<NavMeshSurface>();
}

Navigation::Navigation(Scene& scene) : scene_(&scene), crowd_(mesh_) { source_ = gather_static_colliders; }

// Components may outlive this object; with nav_ cleared, their later on_disable or on_destroy does
// not call back into it.
Navigation::~Navigation() {
    for (const Ref<NavMeshAgent>& r : agents_)
        if (NavMeshAgent* a = r.get()) {
            a->nav_ = nullptr;
            a->id_ = {};
        }
}

bool Navigation::bake() {
    NavMeshSurface* surface = nullptr;
    scene_->for_each_object([&](GameObject& o) {
        // The first surface found on an active object wins; later ones are not looked at.
        if (!surface && o.active_in_hierarchy()) surface = o.get_component<NavMeshSurface>();
    });
    const NavBakeSettings settings = surface ? surface->settings() : NavBakeSettings{};
    // The default mask of -1 converts to 0xffffffff, the same value used when there is no surface.
    const uint32_t layers = surface ? static_cast<uint32_t>(surface->walkable_layers) : 0xffffffffu;
    NavGeometry geometry;
    if (source_) source_(*scene_, geometry, layers);
    const std::string from = surface ? surface->game_object().path() + ": NavMeshSurface"
                                     : "the default settings (the level has no NavMeshSurface)";
    return bake(geometry, settings, from);
}

bool Navigation::bake(const NavGeometry& geometry, const NavBakeSettings& settings, std::string_view settings_from) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    // A bake that takes a while shows its progress, in tenths.
    bool talking = false;
    float last = 0;
    const bool ok = mesh_.bake(geometry, settings, [&](float f, std::string_view stage) {
        if (!talking && seconds() > 0.5) talking = true;
        // Nothing is logged in the first half second. If the first report after that comes at f =
        // 0.375, it prints 37%, and the next waits until f is about 0.475. The finished bake has
        // its own message below.
        if (talking && f < 1.0f && f - last >= 0.1f) {
            Log::info(str("navigation: baking ", static_cast<int>(f * 100), "% (", stage, ")"));
            last = f;
        }
    }, settings_from);
    if (talking)
        Log::info(str("navigation: baked ", mesh_.polys().size(), " rectangles, ", mesh_.area(), " m2 walkable, in ", seconds(), " s"));
    // Set after a failed bake too, so ensure_baked does not repeat the failure and its cost every
    // frame. The crowd is told either way, because a failure leaves the mesh empty.
    baked_ = true;
    crowd_.mesh_changed();
    return ok;
}

void Navigation::ensure_baked() {
    if (!baked_) bake();
}

std::vector<std::string> Navigation::check_warnings() {
    ensure_baked();
    if (!mesh_.error().empty()) return {};  // a bake that failed has said why
    return mesh_.check_warnings();
}

uint32_t Navigation::island_count() {
    ensure_baked();
    return mesh_.island_count();
}

void Navigation::debug_lines(std::vector<NavLine>& out, bool mesh, bool paths) const {
    if (mesh) mesh_.debug_lines(out);
    if (paths) crowd_.debug_lines(out);
}

void Navigation::attach(NavMeshAgent& agent) {
    agent.nav_ = this;
    agents_.push_back(Ref<NavMeshAgent>(agent));
}

// Removes the agent from the crowd before its id is cleared, as the id is the only handle to it.
// References whose component is gone are swept out in the same pass.
void Navigation::detach(NavMeshAgent& agent) {
    if (agent.id_) crowd_.remove(agent.id_);
    agent.id_ = {};
    agent.nav_ = nullptr;
    const Ref<NavMeshAgent> self(agent);
    agents_.erase(std::remove_if(agents_.begin(), agents_.end(), [&](const Ref<NavMeshAgent>& r) { return !r || r == self; }),
                  agents_.end());
}

void Navigation::add_to_crowd(NavMeshAgent& a) {
    a.id_ = crowd_.add(a.transform().position(), a.params(), a.transform().forward());
    // A destination set before joining, or kept from before the component was disabled, takes
    // effect here.
    if (a.has_destination_) crowd_.set_destination(a.id_, a.destination_);
}

void Navigation::begin_frame(Scene& scene) {
    if (agents_.empty()) return;  // nothing needs the mesh yet
    ensure_baked();
    for (size_t k = 0; k < agents_.size();) {
        NavMeshAgent* a = agents_[k].get();
        if (!a || a->nav_ != this) {
            // k stays put after an erase, since the next entry has moved into its place.
            agents_.erase(agents_.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        if (!a->id_) {
            add_to_crowd(*a);
        } else {
            // Sent every frame, which is how edits to the public fields reach the crowd without
            // setters.
            crowd_.set_params(a->id_, a->params());
            // Moved by hand since the last frame: the agent goes there too.
            const Vector3 p = a->transform().position();
            // The squared threshold is a distance of 1 mm: a move of 3 mm gives 9e-6 and warps the
            // agent, one of 0.5 mm gives 2.5e-7 and is ignored.
            if ((p - a->placed_at_).sqr_magnitude() > 1e-6f) crowd_.warp(a->id_, p);
        }
        ++k;
    }
    crowd_.update(scene.time().delta());
    for (const Ref<NavMeshAgent>& r : agents_) {
        // Dereferenced without a test because the loop above has dropped the dead entries and
        // given the others an id.
        NavMeshAgent& a = *r.get();
        const Vector3 p = crowd_.position(a.id_);
        Transform& t = a.transform();
        // Below 0.01 m/s the object keeps its rotation, so an agent at rest is not turned.
        if (a.update_rotation && crowd_.velocity(a.id_).sqr_magnitude() > 1e-4f)
            t.set_position_and_rotation(p, Quaternion::look_rotation(crowd_.facing(a.id_)));
        else
            t.set_position(p);
        // Read back from the transform, not copied from p, so next frame's comparison is with what
        // the transform itself reports.
        a.placed_at_ = t.position();
    }
}

}  // namespace warren
