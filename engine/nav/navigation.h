#pragma once
// A scene's navigation: its mesh, baked from the level's static colliders,
// and the crowd that moves its NavMeshAgents. One per scene, made on first use:
//   Navigation& nav = Navigation::of(scene);
//
// At the start of each frame (before physics and update) it bakes the mesh
// if it has none yet, adds the agents enabled since, runs the crowd for the
// frame's scaled time, and moves each agent's object to where its agent got.
// A destination set during a frame is acted on at the start of the next.
//
// The bake reads the geometry source: by default the scene's static
// colliders (see nav_physics_geometry.h), with the settings of the scene's
// NavMeshSurface if it has one. A large level logs its progress.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh.h"
#include "engine/scene/scene.h"

namespace warren {

class NavMeshAgent;
class ComponentRegistry;

// NavMeshAgent and NavMeshSurface, for the engine's spawn table.
void register_nav_components(ComponentRegistry& registry);

class Navigation final : public SceneSystem {
public:
    explicit Navigation(Scene& scene);
    ~Navigation() override;
    static Navigation& of(Scene& scene) { return scene.service<Navigation>(); }

    // Fills `out` with what the bake walks on and around. `walkable_layers`
    // is a mask of object layers whose surfaces may be walked on.
    using GeometrySource = std::function<void(Scene&, NavGeometry& out, uint32_t walkable_layers)>;
    void set_geometry_source(GeometrySource source) { source_ = std::move(source); }

    // Bakes now from the geometry source (an empty mesh when there is none).
    // The agents are put back on the new mesh. False on bad geometry.
    bool bake();
    // Bakes from given geometry and settings (tests, tools, generated levels);
    // `settings_from` names where the settings came from in messages.
    bool bake(const NavGeometry& geometry, const NavBakeSettings& settings, std::string_view settings_from = {});
    bool baked() const { return baked_; }

    const NavMesh& mesh() const { return mesh_; }
    NavCrowd& crowd() { return crowd_; }
    const NavCrowd& crowd() const { return crowd_; }

    // For `warren --check`: bakes if needed, then what is wrong with the mesh
    // (empty, or split into islands that cannot reach each other). A bake
    // that failed has logged its one message and adds none here.
    std::vector<std::string> check_warnings();
    uint32_t island_count();

    // The debug view: the mesh's outlines and every agent's path ahead.
    void debug_lines(std::vector<NavLine>& out, bool mesh = true, bool paths = true) const;

    int order() const override { return 50; }  // after input, before physics (100)
    void begin_frame(Scene& scene) override;

private:
    friend class NavMeshAgent;
    void attach(NavMeshAgent& agent);
    void detach(NavMeshAgent& agent);
    void ensure_baked();
    void add_to_crowd(NavMeshAgent& agent);

    Scene* scene_;
    GeometrySource source_;
    NavMesh mesh_;
    NavCrowd crowd_;
    bool baked_ = false;
    std::vector<Ref<NavMeshAgent>> agents_;   // attached, in the crowd or waiting for it
};

}  // namespace warren
